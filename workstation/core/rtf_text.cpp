/*
 * Converts between the editor's plain text and the stored RTF. Both directions measure raised and
 * lowered stretches in UTF-16 units of the paragraphs joined by '\n'. writeRtf normalises line
 * ends and splits the text into paragraphs. It then hands each paragraph to appendEscaped with its
 * offset in the joined text. readRtf passes input that is not RTF through as lines. For RTF input
 * it takes readRtfContent's UTF-8 paragraphs and byte-based shifts, and converts each bound to
 * UTF-16 units plus the running paragraph offset.
 */
#include "workstation/core/rtf_text.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "core/gbk_text.h"
#include "workstation/core/rtf_reader.h"

namespace velmora::workstation {

namespace {

using platform::TextErrorMode;

// `paragraph` starts at `offset` of the whole text; a raised or lowered stretch becomes a group.
void appendEscaped(std::string& out, const QString& paragraph, qsizetype offset,
                   const QList<TextShift>& shifts) {
  // The shift of the group now open in `out` (0 for none). A change closes that group before
  // opening the next, so groups never nest.
  int open = 0;
  // The first range that holds `at` wins, so where shifts overlap the earlier one decides.
  const auto shiftAt = [&](qsizetype at) {
    for (const TextShift& s : shifts)
      if (at >= s.begin && at < s.end) return s.shift;
    return 0;
  };
  for (qsizetype i = 0; i < paragraph.size(); ++i) {
    // Example: shifts {2,4,1} over "abcdef" at offset 0 give "ab{\super cd}ef". The group opens at
    // i=2 and closes at i=4.
    if (const int shift = shiftAt(offset + i); shift != open) {
      if (open) out += '}';
      if (shift) out += shift > 0 ? "{\\super " : "{\\sub ";
      open = shift;
    }
    // unicode() is one UTF-16 unit, so a character beyond the BMP arrives here as its high
    // surrogate.
    const char32_t c = paragraph.at(i).unicode();
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      continue;  // other control characters have no place in a report text
    } else {
      // Surrogate pairs travel as two \u words, as rich edit writes them.
      const bool pair = paragraph.at(i).isHighSurrogate() && i + 1 < paragraph.size();
      // A high surrogate at the paragraph's end has no partner and is converted alone.
      const QString unit = pair ? paragraph.mid(i, 2) : QString(paragraph.at(i));
      std::string gbk;
      try {
        gbk = platform::utf16ToGbk(unit.toStdU16String(), TextErrorMode::Strict);
      } catch (const std::exception&) {
        gbk.clear();
      }
      if (!gbk.empty()) {
        char hex[8];
        for (unsigned char b : gbk) {
          std::snprintf(hex, sizeof hex, "\\'%02x", b);
          out += hex;
        }
      } else {
        for (QChar u : unit) out += "\\u" + std::to_string(static_cast<int16_t>(u.unicode())) + "?";
      }
      // Skips the low surrogate that was already written with its pair.
      if (pair) ++i;
    }
  }
  // A stretch that runs to the paragraph's end is closed here, so every \par stays outside any
  // group.
  if (open) out += '}';
}

}  // namespace

std::string writeRtf(const QString& text, int fontSizePt, const QList<TextShift>& shifts) {
  // The size is written in half-points: 12 pt gives \fs24, and 0 or less also gives \fs24.
  std::string out =
      "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
      "{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\r\n"
      "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs" +
      std::to_string(fontSizePt > 0 ? fontSizePt * 2 : 24) + " ";
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
  // Shifts count a "\r\n" of `text` as one unit only when it was given so: they are over the
  // text the editor shows, which has "\n" alone.
  const QStringList paragraphs = normalized.split('\n');
  qsizetype offset = 0;
  for (qsizetype i = 0; i < paragraphs.size(); ++i) {
    appendEscaped(out, paragraphs[i], offset, shifts);
    // The +1 counts the '\n' that plainText puts between paragraphs.
    offset += paragraphs[i].size() + 1;
    if (i + 1 < paragraphs.size()) out += "\\par\r\n";
  }
  out += "\\par\r\n}\r\n";
  return out;
}

RtfText readRtf(const std::string& rtf) {
  // Text that is not RTF is split at '\n'. An empty input gives no paragraph rather than one empty
  // paragraph.
  if (!isRtfText(rtf)) {
    RtfText plain;
    QString text = QString::fromUtf8(rtf);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.isEmpty()) plain.paragraphs = text.split('\n');
    return plain;
  }
  const RtfContent content = readRtfContent(rtf);
  RtfText result;
  qsizetype offset = 0;
  for (size_t p = 0; p < content.paragraphs.size(); ++p) {
    const std::string& paragraph = content.paragraphs[p];
    result.paragraphs << QString::fromStdString(paragraph);
    if (p < content.shifts.size())
      for (const RtfShift& s : content.shifts[p]) {
        // Bounds are UTF-8 byte offsets, so each is converted by taking the UTF-16 length of the
        // prefix. A bound at byte 3, after one three-byte character, becomes unit 1.
        const qsizetype begin = offset + QString::fromUtf8(paragraph.data(), s.begin).size();
        const qsizetype end = offset + QString::fromUtf8(paragraph.data(), s.end).size();
        result.shifts.push_back({begin, end, s.shift});
      }
    offset += result.paragraphs.back().size() + 1;
  }
  result.fontSizePt = content.fontSizePt;
  return result;
}

}  // namespace velmora::workstation
