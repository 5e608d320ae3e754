// A persistent pool of worker threads that runs one loop of independent tasks at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ThreadPool {
 public:
  // A pool of threads - 1 workers beside the calling thread (no worker for 1 or less).
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Returns the number of threads that run a loop, the calling one included.
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls task(i) once for every i below count, spread over the threads, and returns when all are
  // done. Tasks are handed out in chunks of chunk indices; they must not depend on each other's
  // order. Loops of one pool do not nest.
  void forEach(size_t count, size_t chunk, const std::function<void(size_t)>& task);

 private:
  void work();
  void runChunks();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  const std::function<void(size_t)>* task_ = nullptr;
  size_t count_ = 0, chunk_ = 1, next_ = 0;  // the loop's size, chunk and first index not handed out
  size_t done_ = 0;                          // indices whose tasks have returned
  bool stopping_ = false;
};

// Returns the number of threads the machine runs at once (at least 1).
int hardwareThreads_Polyga();
