#pragma once
// TFileDescriptor: a POSIX file descriptor closed when the object goes.
#include <unistd.h>

#include <utility>

namespace sentrova::base {

class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd = -1) : fd_(fd) {}
  ~TFileDescriptor() { Close(); }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Closes the one held, then holds fd.
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  // Closes now; false when close reports an error (written data may be lost).
  bool Close() { return fd_ < 0 || ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

}  // namespace sentrova::base
