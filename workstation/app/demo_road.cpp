// velmora-demo-road: the road of one report on an X display, clicked with xdotool as a user would,
// with a screenshot of the screen after each step:
//   start, open the capture window, take a still, close it, drag the still onto report slot 1,
//   save, print through the report template into the preview.
//
//   velmora-demo-road --app-path DIR OUTDIR
//
// Ends with 0 when every step did what it should; the screenshots are OUTDIR/NN-step.png.

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/desktop_services.h"
#include "program_setup.h"
#include "workstation/ui/page_control.h"
#include "workstation/ui/tmyimage.h"
#include "workstation/ui/velmora_report_form.h"

using namespace velmora;
using namespace velmora::workstation;

namespace {

constexpr int kStepPatienceMs = 15000;

struct Step {
  int delayMs;
  const char* name;
  std::function<bool()> act;  // false: the step failed
};

class Road {
 public:
  Road(TVelmoraReportForm& form, QString outDir) : form_(form), out_(std::move(outDir)) {}

  void run(std::vector<Step> steps) {
    steps_ = std::move(steps);
    next(0);
  }
  int failures() const { return failures_; }

  static bool xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
  }
  static QStringList at(QWidget* w, QPoint p) {
    const QPoint g = w->mapToGlobal(p);
    return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(g.x()),
            QString::number(g.y())};
  }
  static bool click(QWidget* w) {
    if (!w) return false;
    return xdotool(at(w, w->rect().center()) << QStringLiteral("click") << QStringLiteral("1"));
  }
  // Press on `from`, move across in steps, release on `to`.
  static bool drag(QWidget* from, QWidget* to) {
    if (!from || !to) return false;
    QStringList args = at(from, from->rect().center());
    args << "mousedown"
         << "1";
    const QPoint a = from->mapToGlobal(from->rect().center()),
                 b = to->mapToGlobal(to->rect().center());
    for (int i = 1; i <= 8; ++i) {
      const QPoint p = a + (b - a) * i / 8;
      args << "sleep"
           << "0.1"
           << "mousemove" << QString::number(p.x()) << QString::number(p.y());
    }
    args << "sleep"
         << "0.3"
         << "mouseup"
         << "1";
    return xdotool(args);
  }
  // The tool bar button of the action named `text`: a button the bar made for the action, or a
  // button of its own the bar holds (the dock bars' vertical buttons).
  QToolButton* toolButton(const QString& text) {
    for (QToolBar* bar : form_.findChildren<QToolBar*>())
      for (QToolButton* b : bar->findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->text() == text) return b;
    return nullptr;
  }
  static QWidget* window(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
  }
  static QAbstractButton* button(QWidget* window, const QString& text) {
    if (!window) return nullptr;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
      if (b->isVisible() && b->text() == text) return b;
    return nullptr;
  }

 private:
  void next(std::size_t i) {
    if (i == steps_.size()) {
      QCoreApplication::exit(failures_ ? 1 : 0);
      return;
    }
    QTimer::singleShot(steps_[i].delayMs, &form_,
                       [this, i] { attempt(i, QDeadlineTimer(kStepPatienceMs)); });
  }

  // A step that fails is tried again until it succeeds or its patience runs out, so a slow or
  // busy machine does not fail the road.
  void attempt(std::size_t i, QDeadlineTimer patience) {
    const bool ok = steps_[i].act();
    if (!ok && !patience.hasExpired()) {
      QTimer::singleShot(250, &form_, [this, i, patience] { attempt(i, patience); });
      return;
    }
    const QString file = QStringLiteral("%1/%2-%3.png")
                             .arg(out_)
                             .arg(i + 1, 2, 10, QLatin1Char('0'))
                             .arg(steps_[i].name);
    // After the step's own events have been handled.
    QTimer::singleShot(800, &form_, [this, i, ok, file] {
      const bool shot = QGuiApplication::primaryScreen()->grabWindow(0).save(file);
      std::fprintf(stderr, "%-10s %s%s\n", steps_[i].name, ok ? "ok" : "FAILED",
                   shot ? "" : " (no screenshot)");
      if (!ok || !shot) ++failures_;
      next(i + 1);
    });
  }

  TVelmoraReportForm& form_;
  QString out_;
  std::vector<Step> steps_;
  int failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::setApplicationTitle("Velmora报告系统");
  useChineseUi();
  QStringList args = app.arguments();
  args.removeFirst();
  const qsizetype at = args.indexOf(QStringLiteral("--app-path"));
  if (at < 0 || at + 1 >= args.size() || args.size() != 3) {
    std::fprintf(stderr, "usage: velmora-demo-road --app-path DIR OUTDIR\n");
    return 2;
  }
  const QString appPath = QDir(args.at(at + 1)).absolutePath() + '/';
  args.remove(at, 2);
  const QString out = QDir(args.at(0)).absolutePath();
  QDir().mkpath(out);

  int code = 0;
  {
    ProgramSetup setup;
    TVelmoraReportForm form(setup.formOptions(appPath));
    setup.setMessageParent(&form);
    form.show();
    Road road(form, out);
    const auto& ui = form.ui();
    road.run({
        {1500, "start", [&] { return form.isVisible(); }},
        {200, "capture", [&] { return Road::click(road.toolButton(QStringLiteral("视频采集"))); }},
        {3000, "still",
         [&] {
           return Road::click(
               Road::button(Road::window(QStringLiteral("视频采集")), QStringLiteral("采集图像")));
         }},
        {1500, "close",
         [&] {
           QWidget* capture = Road::window(QStringLiteral("视频采集"));
           return capture && Road::xdotool({"key", "--clearmodifiers", "alt+F4"});
         }},
        {1000, "stills",
         [&] {
           if (Road::window(QStringLiteral("视频采集")) || ui.cap_countlable->text() == "0")
             return false;
           return ui.LeftPanel->width() > 0 ||
                  Road::click(road.toolButton(QStringLiteral("影像序列(&I)")));
         }},
        {500, "slots",
         [&] {
           QTabBar* tabs = ui.MainRepPageControl->tabBar();
           const QPoint tab = tabs->mapToGlobal(tabs->tabRect(1).center());
           return Road::xdotool({"mousemove", "--sync", QString::number(tab.x()),
                                 QString::number(tab.y()), "click", "1"});
         }},
        {500, "drop",
         [&] {
           const auto stills = ui.Image_boxContents->findChildren<Tmyimage*>();
           return !stills.isEmpty() && Road::drag(stills.first(), ui.reportSlots[0]);
         }},
        {500, "save",
         [&] {
           return ui.reportSlots[0]->hasPicture() &&
                  Road::click(road.toolButton(QStringLiteral("保存"))) &&
                  QFileInfo::exists(form.caseDir() + "/rpt1.bmp");
         }},
        {500, "print", [&] { return Road::click(road.toolButton(QStringLiteral("打印"))); }},
        {800, "preview",
         [&] {
           auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
           if (!menu) return false;
           for (QAction* a : menu->actions())
             if (a->text() == QStringLiteral("常规打印")) {
               const QPoint p = menu->mapToGlobal(menu->actionGeometry(a).center());
               return Road::xdotool({"mousemove", "--sync", QString::number(p.x()),
                                     QString::number(p.y()), "click", "1"});
             }
           return false;
         }},
        {1500, "shown", [&] { return Road::window(QStringLiteral("打印预览")) != nullptr; }},
    });
    code = app.exec();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &form) w->close();
    setup.setMessageParent(nullptr);
  }
  return code;
}
