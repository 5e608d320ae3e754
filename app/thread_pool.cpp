// The worker pool of the search's evaluation and of the exact optimum. Workers sleep between
// loops; a loop hands out chunks of indices under one lock, which is cheap next to the chunks.
#include "thread_pool.h"

ThreadPool::ThreadPool(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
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
  for (;;) {
    size_t begin, end;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (next_ >= count_) return;
      begin = next_;
      end = begin + chunk_ < count_ ? begin + chunk_ : count_;
      next_ = end;
    }
    for (size_t i = begin; i < end; ++i) (*task_)(i);
  }
}

void ThreadPool::work() {
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || loop_ != seen; });
      if (stopping_) return;
      seen = loop_;
    }
    runChunks();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) finished_.notify_one();
    }
  }
}

void ThreadPool::forEach(size_t count, size_t chunk, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  if (workers_.empty() || count <= chunk) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    chunk_ = chunk < 1 ? 1 : chunk;
    next_ = 0;
    busy_ = static_cast<int>(workers_.size());
    ++loop_;
  }
  wake_.notify_all();
  runChunks();
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return busy_ == 0; });
  task_ = nullptr;
}

int hardwareThreads_Polyga() {
  const unsigned int cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}
