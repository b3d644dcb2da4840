// Rows of an export made from states on threads of their own: the run hands each sampled state
// over (a copy) and goes on, while the rows are computed (a few states at once when a row costs
// more than a step), formatted and written in their order.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Global.h"
#include "core/SafeFile.h"

class RowStream {
 public:
  using Format = std::function<void(const SimState&, long long step, std::string& out)>;
  // Writes into sink, which must outlive the stream; errors come back from Push or Finish.
  RowStream(FileSink& sink, Format format);
  ~RowStream();
  RowStream(const RowStream&) = delete;
  RowStream& operator=(const RowStream&) = delete;

  // The row of s at step; waits only while a few states are still to be written.
  void Push(const SimState& s, long long step);
  // Every row written (not committed); throws what the writing met.
  void Finish();

 private:
  // What a row is made from: what a run changes, the taons' motion and presence. The rest (the
  // parameters, dt, the names) stay as in the first state pushed, kept in each thread's scratch
  // state: a whole state is 7.5 KB, and its copies, moved between cores, were a fifth of a step
  // of 20 taons on 8 threads.
  struct Item {
    long long step;
    TaonMotion motion;
  };
  void Hand();
  void Loop();
  void Helper(std::size_t which);
  void Share(std::size_t which);
  void Rethrow();

  FileSink& sink_;
  Format format_;
  std::mutex mutex_;
  // For the writing thread (items came), the run (room, or all written), the helpers (a batch
  // to share) and the writing thread again (the helpers' shares done).
  std::condition_variable items_, room_, work_, shared_;
  std::vector<Item> pending_;  // the run's, not yet handed over
  std::vector<Item> queue_;
  SimState like_;  // the first state pushed
  bool liked_ = false;
  std::vector<SimState> scratch_;  // a thread's state to make its rows from
  bool busy_ = false, stopping_ = false;
  std::exception_ptr failure_;
  // The batch the writing thread and its helpers share: item k's row goes to pieces_[k].
  std::vector<Item> batch_;
  std::vector<std::string> pieces_;
  unsigned generation_ = 0;
  std::size_t finished_ = 0;
  std::vector<std::thread> helpers_;
  std::thread thread_;
};
