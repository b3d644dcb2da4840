#include "cli/RowStream.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>

#include "core/Cpus.h"

namespace {

constexpr std::size_t MostWaiting = 64;
// The run hands this many states over at a time (and the rest at Finish): fewer wake-ups.
constexpr std::size_t Batch = 16;

// Signals stay the run's, which stops between steps on them.
void BlockSignals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace

RowStream::RowStream(FileSink& sink, Format format) : sink_(sink), format_(std::move(format)) {
  // Beside the run's own thread: at most a few, half of what the process may use.
  const auto threads = static_cast<std::size_t>(std::clamp(UsableCpus() / 2, 1, 4));
  for (std::size_t k = 1; k < threads; ++k) helpers_.emplace_back([this, k] { Helper(k); });
  thread_ = std::thread([this] { Loop(); });
}

RowStream::~RowStream() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
    items_.notify_all();
    work_.notify_all();
  }
  thread_.join();
  for (std::thread& t : helpers_) t.join();
}

void RowStream::Rethrow() {
  if (failure_) std::rethrow_exception(failure_);
}

void RowStream::Push(const SimState& s, long long step) {
  if (!liked_) {
    // Before any item is handed over, so the threads see it under the lock.
    like_ = s;
    liked_ = true;
  }
  // Gathered here and handed over a batch at a time: the run takes the lock rarely.
  Item& item = pending_.emplace_back();
  item.step = step;
  CopyMotion(item.motion, s);
  if (pending_.size() == Batch) Hand();
}

void RowStream::Hand() {
  std::unique_lock<std::mutex> hold(mutex_);
  room_.wait(hold, [&] { return queue_.size() < MostWaiting || failure_; });
  Rethrow();
  if (queue_.empty())
    queue_.swap(pending_);
  else
    queue_.insert(queue_.end(), pending_.begin(), pending_.end());
  pending_.clear();
  items_.notify_one();
}

void RowStream::Finish() {
  if (!pending_.empty()) Hand();
  std::unique_lock<std::mutex> hold(mutex_);
  room_.wait(hold, [&] { return (queue_.empty() && !busy_) || failure_; });
  Rethrow();
}

// The rows of every (helpers + 1)-th item of the batch, from item `which` on.
void RowStream::Share(std::size_t which) {
  const std::size_t stride = helpers_.size() + 1;
  SimState& scratch = scratch_[which];
  for (std::size_t k = which; k < batch_.size(); k += stride) {
    CopyMotion(scratch, batch_[k].motion);
    format_(scratch, batch_[k].step, pieces_[k]);
  }
}

void RowStream::Helper(std::size_t which) {
  BlockSignals();
  unsigned seen = 0;
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    work_.wait(hold, [&] { return generation_ != seen || stopping_; });
    if (generation_ == seen) return;
    seen = generation_;
    hold.unlock();
    Share(which);
    hold.lock();
    if (++finished_ == helpers_.size()) shared_.notify_one();
  }
}

void RowStream::Loop() {
  BlockSignals();
  std::string rows;
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    items_.wait(hold, [&] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;  // stopping
    // The waiting states at once: their rows made side by side, then written in one piece.
    batch_.clear();
    batch_.swap(queue_);
    // The states' names and figure, once, for every thread's scratch state.
    if (scratch_.empty()) scratch_.assign(helpers_.size() + 1, like_);
    room_.notify_all();
    pieces_.assign(batch_.size(), std::string());
    busy_ = true;
    // A few rows are made here alone; the helpers only share batches worth waking them for.
    const bool shared = batch_.size() >= 2 * (helpers_.size() + 1) && !helpers_.empty();
    const std::size_t stride = shared ? helpers_.size() + 1 : 1;
    if (shared) {
      finished_ = 0;
      ++generation_;
      work_.notify_all();
    }
    hold.unlock();
    std::exception_ptr error;
    try {
      for (std::size_t k = 0; k < batch_.size(); k += stride) {
        CopyMotion(scratch_[0], batch_[k].motion);
        format_(scratch_[0], batch_[k].step, pieces_[k]);
      }
    } catch (...) {
      error = std::current_exception();
    }
    hold.lock();
    if (shared) shared_.wait(hold, [&] { return finished_ == helpers_.size(); });
    hold.unlock();
    try {
      rows.clear();
      for (const std::string& piece : pieces_) rows += piece;
      if (!error) sink_.Write(rows);
    } catch (...) {
      error = std::current_exception();
    }
    hold.lock();
    busy_ = false;
    if (error && !failure_) failure_ = error;
    room_.notify_all();
  }
}
