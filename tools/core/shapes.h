#pragma once
// The shape records of the eight tools. Every record begins with Selected and ZKey (0 is the
// front of the one z-order that runs across all tools) and keeps its points in image pixels.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::tools {

struct ShapeHead {
  bool Selected = true;
  std::int32_t ZKey = 0;
  std::int32_t Part = 0;  // part under the point at the latest hit test
};

struct TCalLen : ShapeHead {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  double Length = 0;  // recomputed on every draw

  template <class F>
  void forEachPoint(F&& f) {
    f(X1, Y1);
    f(X2, Y2);
  }
};

struct TCalAngle : ShapeHead {
  double X1 = 0, Y1 = 0;  // the vertex
  double X2 = 0, Y2 = 0;  // end of the first leg
  double X3 = 0, Y3 = 0;  // end of the second leg
  double Angle = 0;       // degrees, recomputed on every draw

  template <class F>
  void forEachPoint(F&& f) {
    f(X1, Y1);
    f(X2, Y2);
    f(X3, Y3);
  }
};

// Line and arrow; the arrow's head sits at the first point.
struct TLine : ShapeHead {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;

  template <class F>
  void forEachPoint(F&& f) {
    f(X1, Y1);
    f(X2, Y2);
  }
};

// The corners of the box tools; ordered (X1 <= X2, Y1 <= Y2) except while a handle is dragged.
struct TBox : ShapeHead {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;

  template <class F>
  void forEachPoint(F&& f) {
    f(X1, Y1);
    f(X2, Y2);
  }
  void orderCorners();
};

struct TRectangle : TBox {
  std::string AreaText;
  std::string MeanText;
  std::string StdDevText;
};

struct TEllipse : TBox {
  std::string AreaText;
  std::string MeanText;
  std::string StdDevText;
};

struct TText : TBox {
  std::string Text;  // UTF-8, lines separated by line breaks
};

// A closed polygon: edges join vertex i to i + 1 and the last vertex back to the first.
struct TPolygon : ShapeHead {
  std::vector<double> Xs;
  std::vector<double> Ys;

  int count() const { return static_cast<int>(Xs.size()); }
  template <class F>
  void forEachPoint(F&& f) {
    for (std::size_t i = 0; i < Xs.size(); ++i) f(Xs[i], Ys[i]);
  }
};

}  // namespace velmora::tools
