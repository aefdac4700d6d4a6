#pragma once
// TTextTool (code 10): text boxes. A new box opens a floating editor over it; the text typed
// there is stored when the editor closes. The editor tracks its box by identity, so deleting or
// reordering boxes never writes the text into another one.

#include <string>
#include <vector>

#include "tools/core/box_tool.h"

namespace velmora::tools {

struct EditorPlacement {
  int left = 0;  // screen pixels
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const EditorPlacement&, const EditorPlacement&) = default;
};

// The floating editor window, provided by the Qt layer.
class TextEditorWindow {
 public:
  virtual ~TextEditorWindow() = default;
  // Shows the editor (not modal) with the font's name, style and size and the text; focuses it.
  virtual void showEditor(const EditorPlacement& place, const ToolFont& font,
                          const std::string& text) = 0;
  virtual std::string editorText() const = 0;
  virtual void hideEditor() = 0;
};

// Where the editor opens over a box: one pixel inside its top-left corner, 160..400 x 120..300
// pixels, kept on the screen.
EditorPlacement editorPlacement(const TBox& box, const ViewMapping& m, Point screenOfCorner,
                                Point screenSize);

// Lines of a text at its line breaks (CR LF, LF or CR), no wrapping.
std::vector<std::string> splitTextLines(const std::string& text);

class TTextTool : public BoxTool<TTextTool, TText, 10> {
 public:
  // The editor window; the tool does not own it. Null: boxes are kept without an editor.
  TextEditorWindow* Editor = nullptr;

  // The box whose text is in the editor, null when the editor is closed.
  TText* edited() const { return edited_; }
  // Its list index, -1 when none.
  int EditedIndex() const { return edited_ == nullptr ? -1 : indexOf(edited_); }
  bool editorOpen() const { return edited_ != nullptr; }

  // Opens the editor over `box` (storing an edit open on another box first).
  void ShowEditor(TText& box, ToolCanvas& paintBox, const ToolFont& font, const ViewMapping& m);
  // Stores the editor's text in the edited box and hides the editor.
  void CloseEditor();
  // The editor lost the activation.
  void EditorDeactivate() { CloseEditor(); }
  // After shapes were removed: an edited box that is gone closes the editor without storing.
  void dropEditIfGone();

  void DeleteAll();
  void DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor, int lineWidth);

 private:
  TText* edited_ = nullptr;
};

}  // namespace velmora::tools
