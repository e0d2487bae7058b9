/*
 * Creates a private folder and, inside it, a 0600 file holding the content, both optionally given
 * to another account. Any failure during construction, and the destructor, call Remove to delete
 * what was made.
 */
#include "platform/service/SecretFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace dossiva::platform::service {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TSecretFile::TSecretFile(const std::filesystem::path& parent, std::string_view content,
                         const TUserAccount* owner) {
  std::string folderTemplate = (parent / "dossiva-XXXXXX").string();
  if (!::mkdtemp(folderTemplate.data())) Fail("Cannot create a private folder in " + parent.string());
  // Set only after mkdtemp succeeded, so Remove never touches a folder this object did not create.
  folder_ = folderTemplate;
  try {
    if (owner && ::chown(folder_.c_str(), owner->uid, owner->gid) != 0)
      Fail("Cannot hand " + folder_.string() + " to user " + owner->name);

    std::string fileTemplate = (folder_ / "pwfile-XXXXXX").string();
    const int fd = ::mkostemp(fileTemplate.data(), O_CLOEXEC);
    if (fd < 0) Fail("Cannot create a file in " + folder_.string());
    // Recorded right after creation so a later failure still unlinks it.
    file_ = fileTemplate;
    // Closes the descriptor on every way out, throws included.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) Fail("Cannot protect " + file_.string());
    if (owner && ::fchown(fd, owner->uid, owner->gid) != 0)
      Fail("Cannot hand " + file_.string() + " to user " + owner->name);
    while (!content.empty()) {
      const ssize_t n = ::write(fd, content.data(), content.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("Cannot write " + file_.string());
      }
      content.remove_prefix(static_cast<std::size_t>(n));
    }
  } catch (...) {
    // A throwing constructor runs no destructor, so cleanup happens here before the rethrow.
    Remove();
    throw;
  }
}

TSecretFile::~TSecretFile() { Remove(); }

void TSecretFile::Remove() noexcept {
  // The file goes first because rmdir removes only an empty folder; clearing both makes a repeated
  // call do nothing.
  if (!file_.empty()) ::unlink(file_.c_str());
  if (!folder_.empty()) ::rmdir(folder_.c_str());
  file_.clear();
  folder_.clear();
}

}  // namespace dossiva::platform::service
