#include "display/TrailDrawing.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/ParallelStepRows.h"
#include "display/SceneView.h"

namespace {

bool Same(Extended a, Extended b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

bool IsTrailColour(QRgb c) {
  for (int i = 1; i <= MaxTaons; ++i)
    if (c == TrailColour(i)) return true;
  return false;
}

bool TrailPicture::Key::operator==(const Key& o) const {
  for (int k = 0; k < 9; ++k)
    if (!Same(m[k], o.m[k])) return false;
  return Same(scale, o.scale) && Same(shiftX, o.shiftX) && Same(shiftY, o.shiftY) &&
         centreX == o.centreX && centreY == o.centreY && size == o.size &&
         generation == o.generation;
}

TrailPicture::Key TrailPicture::KeyOf(const ViewState& v, const TrailStore& store, QSize size) {
  Key k{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) k.m[r * 3 + c] = v.RotMatrix[r + 1][c + 1];
  k.scale = v.Scale;
  k.shiftX = v.ShiftX;
  k.shiftY = v.ShiftY;
  k.centreX = v.CentreX;
  k.centreY = v.CentreY;
  k.size = size;
  k.generation = store.Generation();
  return k;
}

void TrailPicture::Plot(int x, int y, QRgb colour, std::vector<QPoint>* pixels) {
  QRgb* line = reinterpret_cast<QRgb*>(bits_ + static_cast<qsizetype>(y) * bytesPerLine_);
  if (line[x] == colour) return;
  line[x] = colour;
  if (pixels != nullptr) pixels->push_back(QPoint(x, y));
}

bool TrailPicture::Update(const ViewState& v, const TrailStore& store, QSize size,
                          std::vector<QPoint>* pixels) {
  const Key key = KeyOf(v, store, size);
  const int extent = store.Extent();
  // Steps recorded since the last update are drawn from the log, step by step as if each had
  // been drawn at once; steps it does not hold (a recording, a replay of history) redraw the
  // picture whole, not as a chord from the last drawn point.
  bool whole = !valid_ || !(key == key_);
  for (int i = 1; i <= extent && !whole; ++i) {
    const long long first = store.LogFirst(i);
    whole = drawn_[i] > 0 && store.Of(i).recorded - drawn_[i] > 1 &&
            !(first >= 0 && first <= drawn_[i]);
  }
  if (whole) {
    if (image_.size() != size) image_ = QImage(size, QImage::Format_RGB32);
    image_.fill(Qt::black);
    key_ = key;
    valid_ = true;
    for (int i = 1; i <= MaxTaons; ++i) drawn_[i] = 0;
    pen_ = TrailPen{};
  }
  bits_ = image_.bits();
  bytesPerLine_ = image_.bytesPerLine();
  const int w = size.width(), h = size.height();
  std::vector<QPoint>* changed = whole ? nullptr : pixels;
  auto lineTo = [&](int i, const Point3& p) {
    const QRgb colour = TrailColour(i);
    PenTo(v, w, h, pen_, i, p, [&](int px, int py) { Plot(px, py, colour, changed); });
  };
  if (whole && store.Thinned()) {
    if (ReplayInPieces(v, store, w, h)) {
      for (int i = 1; i <= MaxTaons; ++i) drawn_[i] = store.Of(i).recorded;
      return whole;
    }
    // Not the run's path after all: drawn again from the kept points.
    image_.fill(Qt::black);
    pen_ = TrailPen{};
  }
  if (!whole) {
    // The logged records before the latest one, in their order; the latest is each trail's last
    // point, drawn below with the taons that started since.
    long long next[MaxTaons + 1];
    for (int i = 1; i <= extent; ++i) next[i] = store.LogFirst(i);
    const int end = store.LogLastRecord();
    for (int k = 0; k < end; ++k) {
      const int i = store.LogTaon(k);
      if (next[i]++ != drawn_[i]) continue;
      lineTo(i, store.LogPoint(k));
      ++drawn_[i];
    }
  }
  for (int i = 1; i <= extent; ++i) {
    const TrailStore::Trail& t = store.Of(i);
    if (t.recorded == drawn_[i]) continue;
    if (drawn_[i] == 0) {
      // The whole trail from its kept points, then on to the latest position.
      for (const Point3& p : t.points) lineTo(i, p);
    }
    lineTo(i, t.last);
    drawn_[i] = t.recorded;
  }
  return whole;
}

// Each piece draws into a picture of its own, from its checkpoint on; the pictures are then laid
// over each other in the pieces' order, so every pixel ends as the last step that drew it left
// it, as in one replay from the start. A piece's first record only places the pens (the piece
// before drew it). Memory: a picture a thread, in waves of as many pieces as threads.
bool TrailPicture::ReplayInPieces(const ViewState& v, const TrailStore& store, int width,
                                  int height) {
  const int pieces = store.ReplayPieces();
  if (pieces == 0) return false;
  // Every core, as the user waits for the picture, with a picture each of at most 256 MB.
  const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const int byMemory = static_cast<int>(
      std::clamp<std::size_t>((256u << 20) / std::max<std::size_t>(area * sizeof(QRgb), 1), 1, 64));
  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                 std::min(pieces, byMemory));
  const FpControl control = ReadFpControl();  // the projection's bits depend on it
  struct Piece {
    std::vector<QRgb> pixels;  // 0: not drawn (a trail colour is opaque)
    TrailPen pen;
    bool seen[MaxTaons + 1];
    bool ok;
  };
  std::vector<Piece> wave(static_cast<std::size_t>(threads));
  for (int first = 0; first < pieces; first += threads) {
    const int count = std::min(threads, pieces - first);
    auto run = [&](int slot) {
      Piece& piece = wave[static_cast<std::size_t>(slot)];
      piece.ok = false;
      try {
        AdoptFpControl(control);
        piece.pixels.assign(area, 0);
        piece.pen = TrailPen{};
        std::fill(std::begin(piece.seen), std::end(piece.seen), false);
        piece.ok = store.ReplayPiece(first + slot, [&](int i, const Point3& p, bool seam) {
          piece.seen[i] = true;
          if (seam) {
            PenTo(v, width, height, piece.pen, i, p, [](int, int) {});
            return;
          }
          const QRgb colour = TrailColour(i);
          PenTo(v, width, height, piece.pen, i, p, [&](int x, int y) {
            piece.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)] = colour;
          });
        });
      } catch (...) {
        piece.ok = false;  // out of memory: the kept points then
      }
    };
    std::vector<std::thread> workers;
    for (int slot = 1; slot < count; ++slot) workers.emplace_back(run, slot);
    run(0);
    for (std::thread& t : workers) t.join();
    for (int slot = 0; slot < count; ++slot) {
      const Piece& piece = wave[static_cast<std::size_t>(slot)];
      if (!piece.ok) {
        store.ReplayFailed();
        return false;
      }
      for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(bits_ + static_cast<qsizetype>(y) * bytesPerLine_);
        const QRgb* from = piece.pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
          if (from[x] != 0) line[x] = from[x];
      }
      for (int i = 1; i <= MaxTaons; ++i)
        if (piece.seen[i]) {
          pen_.reached[i] = piece.pen.reached[i];
          pen_.x[i] = piece.pen.x[i];
          pen_.y[i] = piece.pen.y[i];
        }
    }
  }
  return true;
}

TrailPictureHolder& TrailPictureHolder::Of(SceneView& view) {
  auto* holder = view.findChild<TrailPictureHolder*>(QString(), Qt::FindDirectChildrenOnly);
  if (holder == nullptr) holder = new TrailPictureHolder(&view);
  return *holder;
}

void UpdateTrailPicture(TrailPictureHolder& holder, QSize size, const ViewState& v,
                        const SimState& s, TrailStore& store) {
  store.Seed(s);
  // Pixels are only collected while the canvas can take them one by one.
  if (holder.picture.Update(v, store, size, holder.pendingWhole ? nullptr : &holder.pending)) {
    holder.pendingWhole = true;
    holder.pending.clear();
  }
  store.DropLog();
}

void DrawTrailsUnder(SceneView& view, TrailPictureHolder& holder, const ViewState& v,
                     const SimState& s, TrailStore& store) {
  UpdateTrailPicture(holder, view.LogicalSize(), v, s, store);
  const QImage& picture = holder.picture.image();
  view.ClearToPicture(picture, holder.pendingWhole);
  if (!holder.pendingWhole)
    for (const QPoint& p : holder.pending) view.SetPixel(p.x(), p.y(), QColor(picture.pixel(p)));
  holder.pending.clear();
  holder.pendingWhole = false;
}
