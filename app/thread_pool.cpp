// The worker pool of the search's evaluation and of the exact optimum. Workers sleep between
// loops; a loop hands out chunks of indices under one lock, which is cheap next to the chunks.
#include "thread_pool.h"

#include <system_error>

// A system that refuses more threads leaves the pool smaller; the loops' results do not depend on
// how many threads run them.
ThreadPool::ThreadPool(int threads) {
  for (int i = 1; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::runChunks() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (task_ != nullptr && next_ < count_) {
    const size_t begin = next_;
    const size_t end = begin + chunk_ < count_ ? begin + chunk_ : count_;
    next_ = end;
    const std::function<void(size_t)>& task = *task_;
    lock.unlock();
    for (size_t i = begin; i < end; ++i) task(i);
    lock.lock();
    done_ += end - begin;
    if (done_ == count_) finished_.notify_one();
  }
}

// A worker takes chunks whenever a loop has some left. The caller waits for the chunks to be
// done, not for every worker to have looked in, so that a worker the system has not run yet
// holds nothing up.
void ThreadPool::work() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || (task_ != nullptr && next_ < count_); });
      if (stopping_) return;
    }
    runChunks();
  }
}

void ThreadPool::forEach(size_t count, size_t chunk, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  if (chunk < 1) chunk = 1;
  if (workers_.empty() || count <= chunk) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    chunk_ = chunk;
    next_ = 0;
    done_ = 0;
  }
  wake_.notify_all();
  runChunks();
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return done_ == count_; });
  task_ = nullptr;
  count_ = next_ = done_ = 0;
}

int hardwareThreads_Polyga() {
  const unsigned int cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}
