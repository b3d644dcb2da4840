// The trails as the view shows them: a picture under the taons, brought up to date each draw.
#pragma once

#include <QImage>
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "display/TaonColours.h"
#include "display/Trails.h"
#include "display/ViewTransform.h"

class SceneView;

// Taon i's trail: its colour of the shared palette, dimmed under the green taons.
inline QRgb TrailColour(int i) { return static_cast<QRgb>(TrailColourOf(i)); }
// Some taon's trail colour.
bool IsTrailColour(QRgb c);

// The trails in view pixels (black elsewhere). Redrawn whole when the view, the picture size or
// the store's generation changed, or when it missed steps the store's log does not hold;
// otherwise only the pieces recorded since the last update, in the order of their steps, so an
// update at each display frame draws what an update after every step would have drawn. A
// whole redraw of a thinned store replays the run from the trails' start, so after any view
// change the trails are the projection of every recorded position, joined step by step, as
// they were drawn while recorded.
class TrailPicture {
 public:
  // pixels receives the pixels that changed while nothing else did; a whole redraw returns true.
  bool Update(const ViewState& v, const TrailStore& store, QSize size, std::vector<QPoint>* pixels);
  const QImage& image() const { return image_; }
  // The picture is of this view and size and every step it has not drawn is in the store's log:
  // DrawLog can draw the log as TakeLog hands it over.
  bool CanDrawLog(const ViewState& v, const TrailStore& store, QSize size) const;
  void DrawLog(const ViewState& v, const TrailLog& log, std::vector<QPoint>* pixels);

 private:
  struct Key {
    Extended m[9];
    Extended scale, shiftX, shiftY;
    int centreX, centreY;
    QSize size;
    unsigned generation;
    bool operator==(const Key& o) const;
  };
  static Key KeyOf(const ViewState& v, const TrailStore& store, QSize size);
  void Plot(int x, int y, QRgb colour, std::vector<QPoint>* pixels);
  // Taon i's line on from the last point it reached.
  void LineTo(const ViewState& v, int i, const Point3& p, std::vector<QPoint>* pixels);
  void DrawLogged(const ViewState& v, const TrailLog& log, int end, std::vector<QPoint>* pixels);
  QImage image_;
  uchar* bits_ = nullptr;  // image_'s, detached once per update
  qsizetype bytesPerLine_ = 0;
  Key key_{};
  bool valid_ = false;
  // Per taon: the recorded count drawn so far and the pixel its line has reached.
  long long drawn_[MaxTaons + 1] = {};
  TrailPen pen_;
};

// Draws a run's logged steps into a picture on a thread of its own while the run steps on.
class TrailPainter {
 public:
  TrailPainter() = default;
  TrailPainter(const TrailPainter&) = delete;
  TrailPainter& operator=(const TrailPainter&) = delete;
  ~TrailPainter();
  // Takes the store's log and draws it into picture (after CanDrawLog); picture and pixels are
  // the painter's until Wait returns.
  void Start(TrailPicture& picture, const ViewState& v, TrailStore& store,
             std::vector<QPoint>* pixels);
  // Returns once the picture handed over is drawn.
  void Wait();

 private:
  void Run();
  std::mutex mutex_;
  std::condition_variable wake_;
  bool busy_ = false, quit_ = false;
  TrailPicture* picture_ = nullptr;
  ViewState view_;
  TrailLog log_;
  std::vector<QPoint>* pixels_ = nullptr;
  std::thread thread_;  // last: started once the rest is there
};

// The picture of one view, kept with it as its child.
class TrailPictureHolder : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The view's holder, made on first use.
  static TrailPictureHolder& Of(SceneView& view);
  TrailPicture picture;
  // What changed in the picture since it was last put on the canvas.
  std::vector<QPoint> pending;
  bool pendingWhole = false;
  void LimitPending();   // too many pending pixels: the picture is put on the canvas whole
  TrailPainter painter;  // draws into picture and pending between Start and Wait
};

// Puts the view's canvas back to the trails of store (in place of clearing it to black),
// starting the trails of taons that have none; the caller draws the taons over it. Uses v's
// RotMatrix, which must hold the view matrix. holder: the view's.
void DrawTrailsUnder(SceneView& view, TrailPictureHolder& holder, const ViewState& v,
                     const SimState& s, TrailStore& store);
// Brings the trails' picture (of the view's size) up to date with the store without touching
// the canvas, and empties the store's log: a run logs its steps and does this at the display's
// frames (through DrawTrailsUnder). True when the picture was redrawn whole.
bool UpdateTrailPicture(TrailPictureHolder& holder, QSize size, const ViewState& v,
                        const SimState& s, TrailStore& store);
// As UpdateTrailPicture, but a log the picture can take is drawn on the holder's painter while
// the caller goes on: a run does this whenever the log is full. The next update waits for it.
void PassTrailsOn(TrailPictureHolder& holder, QSize size, const ViewState& v, const SimState& s,
                  TrailStore& store);
