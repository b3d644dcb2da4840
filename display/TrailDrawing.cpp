#include "display/TrailDrawing.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

void TrailPicture::LineTo(const ViewState& v, int i, const Point3& p, std::vector<QPoint>* pixels) {
  const QRgb colour = TrailColour(i);
  PenTo(v, image_.width(), image_.height(), pen_, i, p,
        [&](int px, int py) { Plot(px, py, colour, pixels); });
}

// The log's first `end` points in their order, those the picture has not drawn yet.
void TrailPicture::DrawLogged(const ViewState& v, const TrailLog& log, int end,
                              std::vector<QPoint>* pixels) {
  long long next[MaxTaons + 1];
  std::copy(std::begin(log.first), std::end(log.first), std::begin(next));
  for (int k = 0; k < end; ++k) {
    const int i = log.taons[k];
    if (next[i]++ != drawn_[i]) continue;
    LineTo(v, i, log.points[k], pixels);
    ++drawn_[i];
  }
}

bool TrailPicture::CanDrawLog(const ViewState& v, const TrailStore& store, QSize size) const {
  if (!valid_ || !(KeyOf(v, store, size) == key_)) return false;
  for (int i = 1; i <= store.Extent(); ++i) {
    const long long first = store.LogFirst(i);
    if (store.Of(i).recorded != drawn_[i] && !(first >= 0 && first <= drawn_[i])) return false;
  }
  return true;
}

void TrailPicture::DrawLog(const ViewState& v, const TrailLog& log, std::vector<QPoint>* pixels) {
  bits_ = image_.bits();
  bytesPerLine_ = image_.bytesPerLine();
  DrawLogged(v, log, static_cast<int>(log.taons.size()), pixels);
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
    key_ = key;
    valid_ = true;
  }
  bits_ = image_.bits();
  bytesPerLine_ = image_.bytesPerLine();
  if (whole) {
    // The same drawing as a movie's first frame, so both end on the same pixels.
    DrawWholeTrails(v, store, image_.width(), image_.height(),
                    reinterpret_cast<std::uint32_t*>(bits_),
                    static_cast<std::size_t>(bytesPerLine_) / sizeof(QRgb), pen_);
    for (int i = 1; i <= MaxTaons; ++i) drawn_[i] = store.Of(i).recorded;
    return whole;
  }
  std::vector<QPoint>* changed = pixels;
  // The logged records before the latest one, in their order; the latest is each trail's last
  // point, drawn below with the taons that started since.
  DrawLogged(v, store.Log(), store.LogLastRecord(), changed);
  for (int i = 1; i <= extent; ++i) {
    const TrailStore::Trail& t = store.Of(i);
    if (t.recorded == drawn_[i]) continue;
    if (drawn_[i] == 0) {
      // The whole trail from its kept points, then on to the latest position.
      for (const Point3& p : t.points) LineTo(v, i, p, changed);
    }
    LineTo(v, i, t.last, changed);
    drawn_[i] = t.recorded;
  }
  return whole;
}

TrailPainter::~TrailPainter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TrailPainter::Start(TrailPicture& picture, const ViewState& v, TrailStore& store,
                         std::vector<QPoint>* pixels) {
  Wait();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    store.TakeLog(log_);
    picture_ = &picture;
    view_ = v;
    pixels_ = pixels;
    busy_ = true;
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  wake_.notify_all();
}

void TrailPainter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return !busy_; });
}

void TrailPainter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return busy_ || quit_; });
    if (quit_) return;
    // Until busy_ is cleared the picture, the log and the pixels are this thread's alone.
    lock.unlock();
    picture_->DrawLog(view_, log_, pixels_);
    lock.lock();
    busy_ = false;
    wake_.notify_all();
  }
}

// Pixels put back one by one cost about as much as copying 256 of the picture's pixels whole.
void TrailPictureHolder::LimitPending() {
  const QSize size = picture.image().size();
  if (pendingWhole ||
      pending.size() > static_cast<std::size_t>(size.width()) * size.height() / 256) {
    pendingWhole = true;
    pending.clear();
  }
}

TrailPictureHolder& TrailPictureHolder::Of(SceneView& view) {
  auto* holder = view.findChild<TrailPictureHolder*>(QString(), Qt::FindDirectChildrenOnly);
  if (holder == nullptr) holder = new TrailPictureHolder(&view);
  return *holder;
}

bool UpdateTrailPicture(TrailPictureHolder& holder, QSize size, const ViewState& v,
                        const SimState& s, TrailStore& store) {
  holder.painter.Wait();
  store.Seed(s);
  // Pixels are only collected while the canvas can take them one by one.
  const bool whole =
      holder.picture.Update(v, store, size, holder.pendingWhole ? nullptr : &holder.pending);
  if (whole) holder.pendingWhole = true;
  holder.LimitPending();
  store.DropLog();
  return whole;
}

void PassTrailsOn(TrailPictureHolder& holder, QSize size, const ViewState& v, const SimState& s,
                  TrailStore& store) {
  holder.painter.Wait();
  holder.LimitPending();
  store.Seed(s);
  if (!holder.picture.CanDrawLog(v, store, size)) {
    UpdateTrailPicture(holder, size, v, s, store);
    return;
  }
  holder.painter.Start(holder.picture, v, store, holder.pendingWhole ? nullptr : &holder.pending);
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
