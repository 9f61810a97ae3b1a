#include "ffi/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <utility>
#include <system_error>

#include "crypto/random.hpp"

namespace folivant::pdf_ffi {

namespace {

// Closes the descriptor on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, so that a failing close is reported; 0 or an errno value.
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

}  // namespace

std::string os_error_text(int error_number) {
    return std::generic_category().message(error_number) + " (os error " +
           std::to_string(error_number) + ")";
}

std::expected<cos::Bytes, std::string> read_whole_file(const std::string& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(os_error_text(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(os_error_text(errno));
    if (S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(EISDIR));

    cos::Bytes data;
    if (S_ISREG(info.st_mode) && info.st_size > 0) data.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0) break;
        data.insert(data.end(), chunk, chunk + n);
    }
    return data;
}

namespace {

std::expected<void, std::string> write_all(int fd, cos::ByteView data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

// Symbolic links a path may pass through before it counts as a loop, as
// many as the kernel follows.
constexpr int max_links = 40;

// The file a path names: symbolic links are followed to the file they
// point to, whether it exists yet or not, so that a save writes through a
// link instead of turning it into a plain file.
std::expected<std::filesystem::path, std::string> resolved_target(const std::string& path) {
    std::filesystem::path current(path);
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        if (links == max_links) return std::unexpected(os_error_text(ELOOP));
        std::error_code error;
        const auto target = std::filesystem::read_symlink(current, error);
        if (error) return std::unexpected(os_error_text(error.value()));
        // A relative link is read from the folder that holds it.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
}

// Removes the temporary file unless it was renamed into place.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    std::string path_;
};

std::string hex(cos::ByteView bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// The longest file name the folder takes.
std::size_t name_limit(const std::filesystem::path& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// A hidden name beside the target: the target's own name, cut short (never
// inside a UTF-8 sequence) where the whole would not fit the folder's
// limit, then the tail that makes it unique.
std::string temp_name(const std::string& target_name, const std::string& tail, std::size_t limit) {
    const std::size_t room = limit > tail.size() + 1 ? limit - tail.size() - 1 : 0;
    std::size_t kept = std::min(target_name.size(), room);
    while (kept > 0 && kept < target_name.size() && (static_cast<unsigned char>(target_name[kept]) & 0xC0) == 0x80) {
        --kept;
    }
    return "." + target_name.substr(0, kept) + tail;
}

// A new file next to the target, created exclusively with mode 0666 so
// that the kernel applies the umask.
std::expected<std::pair<int, std::string>, std::string> create_temp(const std::filesystem::path& target) {
    const auto folder = target.parent_path();
    const std::size_t limit = name_limit(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Random names keep concurrent saves apart; O_EXCL alone keeps
        // them safe, so a failing random source only costs retries.
        const auto noise = crypto::random_bytes(8);
        const std::string tail =
            ".tmp-" + std::to_string(::getpid()) + "-" + (noise ? hex(*noise) : std::to_string(attempt));
        const std::string path = (folder / temp_name(target.filename().string(), tail, limit)).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return std::make_pair(fd, path);
        if (errno != EEXIST) return std::unexpected(os_error_text(errno));
    }
    return std::unexpected(os_error_text(EEXIST));
}

// The replaced file's owner and group pass to the new one where the
// process may give them: any owner for a privileged process, else a
// group it belongs to. Otherwise the new file stays the process's own.
void keep_owner(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
    [[maybe_unused]] const int group_kept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

}  // namespace

std::expected<void, std::string> replace_file(const std::string& path, cos::ByteView data) {
    return replace_file(path, [data](const PieceSink& sink) { return sink(data); });
}

std::expected<void, std::string> replace_file(const std::string& path,
                                              const std::function<bool(const PieceSink&)>& produce) {
    const auto resolved = resolved_target(path);
    if (!resolved) return std::unexpected(resolved.error());
    const std::string target = resolved->string();
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode)) return std::unexpected(os_error_text(EISDIR));
    // A device or a pipe is written to, not replaced.
    const bool in_place = existed && !S_ISREG(old.st_mode);
    // The rename would replace a file the caller may not write wherever
    // its folder is writable: such a file is refused, as writing it in
    // place would be.
    if (existed && !in_place && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return std::unexpected(os_error_text(errno));
    }

    std::optional<TempFile> temp;
    int fd_number = -1;
    if (in_place) {
        fd_number = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_number < 0) return std::unexpected(os_error_text(errno));
    } else {
        auto created = create_temp(target);
        if (!created) return std::unexpected(created.error());
        fd_number = created->first;
        temp.emplace(std::move(created->second));
    }
    Descriptor fd(fd_number);

    std::string write_error;
    const PieceSink sink = [&](cos::ByteView piece) {
        auto written = write_all(fd.get(), piece);
        if (!written) write_error = written.error();
        return written.has_value();
    };
    if (!produce(sink)) return std::unexpected(write_error.empty() ? os_error_text(EIO) : write_error);
    if (in_place) {
        if (const int error = fd.close(); error != 0) return std::unexpected(os_error_text(error));
        return {};
    }

    // The owner first: a change of owner clears the set-user-ID bits.
    if (existed) keep_owner(fd.get(), old);
    if (existed && ::fchmod(fd.get(), old.st_mode & 07777) != 0) return std::unexpected(os_error_text(errno));
    if (::fsync(fd.get()) != 0) return std::unexpected(os_error_text(errno));
    if (const int error = fd.close(); error != 0) return std::unexpected(os_error_text(error));
    if (::rename(temp->path().c_str(), target.c_str()) != 0) return std::unexpected(os_error_text(errno));
    temp->keep();
    // The rename itself reaches the disk with the folder's entry.
    const auto folder = std::filesystem::path(target).parent_path();
    Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
    return {};
}

}  // namespace folivant::pdf_ffi
