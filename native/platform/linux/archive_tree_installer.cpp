/*
 * Replaces an installed program folder with the contents of a tar archive held in memory. Each
 * member is put to the caller's check and then unpacked into a fresh sibling folder; once the
 * required program is found there, the two folders are exchanged in a single rename. The installed
 * tree is not touched before that exchange, so an earlier failure leaves it as it was. The guard
 * on the sibling folder deletes what is at that path in the end: a partial build after a failure,
 * the old tree after a success.
 */
#include "platform/linux/archive_tree_installer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace hushwave::platform::linux_host {
namespace {

namespace fs = std::filesystem;

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Reads errno, so it must be called before another system call can overwrite the reason.
std::string system_error(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// The folder being built; removed unless it was swapped in.
class Staging {
 public:
  explicit Staging(fs::path path) : path_(std::move(path)) {}
  // A second owner would delete the folder while the first still uses it.
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() {
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // stays behind silently.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

ArchiveEntry::Kind kind_of(archive_entry* entry) {
  // Asked first because libarchive reports a hard link apart from the file type, so the type alone
  // would not reveal it.
  if (archive_entry_hardlink(entry)) return ArchiveEntry::Kind::Hardlink;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
      return ArchiveEntry::Kind::File;
    case AE_IFDIR:
      return ArchiveEntry::Kind::Directory;
    case AE_IFLNK:
      return ArchiveEntry::Kind::Symlink;
    default:
      return ArchiveEntry::Kind::Other;
  }
}

// Creates the folders above `relative`, refusing to pass through anything but a real folder, so
// that no earlier member (a symlink) can lead a later one out of the tree.
Status make_parents(const fs::path& root, const fs::path& relative) {
  // For "bin/tools/x" this visits root/bin, then root/bin/tools; the last component is left to the
  // caller. lstat does not follow links, so a symlink to a folder fails the folder test as well.
  fs::path at = root;
  for (const auto& part : relative.parent_path()) {
    at /= part;
    struct stat st {};
    if (lstat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode))
        return fail("The update archive puts a file under " + part.string() + ", which is not a folder");
      continue;
    }
    if (mkdir(at.c_str(), 0755) != 0) return fail(system_error("Cannot create", at));
  }
  return {};
}

Status write_file(archive* reader, const fs::path& path, mode_t mode) {
  // O_EXCL makes a second member with the same path fail instead of overwriting the first. The
  // mask drops set-user-id and similar bits and the owner can always read and write: 04555 becomes
  // 0755, before the umask.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode & 0777) | 0600);
  if (fd < 0) return fail(system_error("Cannot create", path));
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  Status status;
  for (;;) {
    int r = archive_read_data_block(reader, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    // Even a libarchive warning counts as damage, since only ARCHIVE_OK passes.
    if (r != ARCHIVE_OK) {
      status = fail(std::string("The update archive is damaged: ") + archive_error_string(reader));
      break;
    }
    // Blocks carry their own offset, so a gap between two of them in a sparse file is skipped and
    // reads as zeros.
    if (lseek(fd, offset, SEEK_SET) < 0) {
      status = fail(system_error("Cannot write", path));
      break;
    }
    const char* p = static_cast<const char*>(block);
    // write() may take only part of a block; the loop carries on from where it stopped.
    while (size > 0) {
      ssize_t n = write(fd, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        status = fail(system_error("Cannot write", path));
        break;
      }
      p += n;
      size -= static_cast<size_t>(n);
    }
    // The break above leaves only the inner loop; this one ends the file after a failed write.
    if (!status) break;
  }
  // Brings out delayed write errors while the old tree is still in place.
  if (status && fsync(fd) != 0) status = fail(system_error("Cannot write", path));
  close(fd);
  return status;
}

Status unpack(std::string_view bytes, const fs::path& root, const ArchiveEntryCheck& check) {
  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  // Compression is detected by libarchive, but tar is the only container accepted.
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return fail(std::string("The update is not a tar archive: ") + archive_error_string(reader.get()));
  }
  archive_entry* entry = nullptr;
  for (;;) {
    int r = archive_read_next_header(reader.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      return fail(std::string("The update archive is damaged: ") + archive_error_string(reader.get()));
    }
    ArchiveEntry member;
    const char* name = archive_entry_pathname(entry);
    member.path = name ? name : "";
    member.kind = kind_of(entry);
    if (const char* target = archive_entry_hardlink(entry)) member.link_target = target;
    if (const char* target = archive_entry_symlink(entry)) member.link_target = target;
    // From here on the path is the one the check returned, not the archive's own. A refusal ends
    // the whole unpacking instead of skipping the member.
    auto vetted = check(member);
    if (!vetted) return fail(vetted.error());
    fs::path relative(*vetted);
    fs::path path = root / relative;
    if (vetted->empty()) continue;  // the tree's own folder
    if (auto made = make_parents(root, relative); !made) return made;
    auto mode = static_cast<mode_t>(archive_entry_perm(entry));
    switch (member.kind) {
      case ArchiveEntry::Kind::Directory: {
        struct stat st {};
        // The folder may already exist, made for an earlier member below it or listed twice; it
        // then keeps the mode it has.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) break;
        // The owner always gets full access, or later members could not be created inside: 0555
        // becomes 0755.
        if (mkdir(path.c_str(), (mode & 0777) | 0700) != 0) return fail(system_error("Cannot create", path));
        break;
      }
      case ArchiveEntry::Kind::Symlink:
        if (symlink(member.link_target.c_str(), path.c_str()) != 0) return fail(system_error("Cannot create", path));
        break;
      case ArchiveEntry::Kind::File:
        if (auto written = write_file(reader.get(), path, mode); !written) return written;
        break;
      // Hard links and special files end up here, even when the check let them pass.
      default:
        return fail("The update archive holds " + member.path + ", which cannot be unpacked");
    }
  }
  return {};
}

class ArchiveTreeInstaller final : public TreeInstaller {
 public:
  Status replace_tree(const std::string& tree_dir, std::string_view archive, const ArchiveEntryCheck& check,
                      const std::string& required_file) override {
    fs::path tree = fs::path(tree_dir).lexically_normal();
    // "/opt/app/" has an empty last component after normalising; its parent path is "/opt/app",
    // which gives the name and the sibling location needed below.
    if (tree.has_filename() == false) tree = tree.parent_path();
    struct stat tree_stat {};
    if (lstat(tree.c_str(), &tree_stat) != 0 || !S_ISDIR(tree_stat.st_mode)) {
      return fail(system_error("No install folder at", tree));
    }
    // Beside the tree, so the swap is a rename within one file system.
    std::string pattern = (tree.parent_path() / ("." + tree.filename().string() + ".update-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return fail(system_error("Cannot make a folder beside", tree));
    Staging staging{fs::path(pattern)};
    if (auto unpacked = unpack(archive, staging.path(), check); !unpacked) return unpacked;

    struct stat program {};
    // lstat again, so a symlink bearing the program's name does not count as the program.
    if (lstat((staging.path() / required_file).c_str(), &program) != 0 || !S_ISREG(program.st_mode)) {
      return fail("The update archive does not hold the program " + required_file);
    }
    // mkdtemp creates the folder for its owner alone, so the old tree's permission bits are copied
    // over. Doing it before the swap means the new tree never appears under its final name with
    // the wrong ones.
    if (chmod(staging.path().c_str(), tree_stat.st_mode & 07777) != 0) {
      return fail(system_error("Cannot set the permissions of", staging.path()));
    }
    // The exchange is atomic: the tree's path names a complete folder at every moment. Where the
    // file system does not support it, the call fails and the old tree stays.
    if (renameat2(AT_FDCWD, staging.path().c_str(), AT_FDCWD, tree.c_str(), RENAME_EXCHANGE) != 0) {
      return fail(system_error("Cannot swap the new program folder in for", tree));
    }
    // `staging` now names the old tree, which goes with it.
    return {};
  }
};

}  // namespace

std::unique_ptr<TreeInstaller> make_tree_installer() { return std::make_unique<ArchiveTreeInstaller>(); }

}  // namespace hushwave::platform::linux_host
