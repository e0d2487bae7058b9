#pragma once
// A short-lived file holding a secret for another program: it sits in a private folder
// of its own (mode 0700), is created with mkstemp (mode 0600), and both belong to the
// account that must read it. The destructor removes file and folder on every path.
#include <filesystem>
#include <string_view>

#include "platform/service/Process.h"

namespace dossiva::platform::service {

class TSecretFile {
 public:
  // Throws std::system_error when the folder or the file cannot be made.
  // `owner`: the account that reads the file; null keeps the caller's own.
  TSecretFile(const std::filesystem::path& parent, std::string_view content,
              const TUserAccount* owner);
  ~TSecretFile();
  TSecretFile(const TSecretFile&) = delete;
  TSecretFile& operator=(const TSecretFile&) = delete;

  const std::filesystem::path& Path() const { return file_; }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  void Remove() noexcept;
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace dossiva::platform::service
