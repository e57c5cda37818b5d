#include "fio/fio_atomic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <streambuf>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Unbuffered view of a stdio file: stdio already buffers.
class FILE_BUF final : public std::streambuf {
public:
    explicit FILE_BUF(std::FILE* f) : m_file(f) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return std::fputc(c, m_file) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), m_file));
    }

private:
    std::FILE* m_file;
};

}  // namespace

FIO_ATOMIC_FILE::FIO_ATOMIC_FILE(std::string path) : m_path(std::move(path)) {}

FIO_ATOMIC_FILE::~FIO_ATOMIC_FILE() { discard(); }

bool FIO_ATOMIC_FILE::fail(std::string* error, const std::string& why) {
    if (error) *error = "cannot write \"" + m_path + "\": " + why;
    discard();
    return false;
}

bool FIO_ATOMIC_FILE::open(std::string* error) {
    discard();
    std::vector<char> name(m_path.begin(), m_path.end());
    const char suffix[] = ".tmpXXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    int fd = ::mkstemp(name.data());
    if (fd < 0) return fail(error, std::strerror(errno));
    m_tmp = name.data();
    ::fchmod(fd, 0644);
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        ::close(fd);
        return fail(error, std::strerror(errno));
    }
    return true;
}

std::ostream& FIO_ATOMIC_FILE::stream() {
    if (!m_stream) {
        m_buf = std::make_unique<FILE_BUF>(m_file);
        m_stream = std::make_unique<std::ostream>(m_buf.get());
    }
    return *m_stream;
}

bool FIO_ATOMIC_FILE::commit(std::string* error) {
    if (!m_file) return fail(error, "the file was not opened");
    if (m_stream) m_stream->flush();
    bool ok = (!m_stream || m_stream->good()) && std::fflush(m_file) == 0 && !std::ferror(m_file) &&
              ::fsync(fileno(m_file)) == 0;
    int saved = errno;
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (!ok) return fail(error, saved ? std::strerror(saved) : "write failed (disk full?)");
    if (std::rename(m_tmp.c_str(), m_path.c_str()) != 0) return fail(error, std::strerror(errno));
    m_tmp.clear();
    return true;
}

void FIO_ATOMIC_FILE::discard() {
    m_stream.reset();
    m_buf.reset();
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    if (!m_tmp.empty()) ::unlink(m_tmp.c_str());
    m_tmp.clear();
}

bool fio_write_file_atomically(const std::string& path, std::string_view content, std::string* error) {
    FIO_ATOMIC_FILE f(path);
    if (!f.open(error)) return false;
    if (std::fwrite(content.data(), 1, content.size(), f.file()) != content.size()) {
        if (error) *error = "cannot write \"" + path + "\": write failed (disk full?)";
        return false;
    }
    return f.commit(error);
}

bool fio_write_file_atomically(const std::string& path,
                               const std::function<bool(std::ostream&, std::string*)>& write, std::string* error) {
    FIO_ATOMIC_FILE f(path);
    if (!f.open(error)) return false;
    if (!write(f.stream(), error)) return false;
    return f.commit(error);
}

FIO_TEMP_DIR::~FIO_TEMP_DIR() {
    if (m_path.empty()) return;
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

FIO_TEMP_DIR& FIO_TEMP_DIR::operator=(FIO_TEMP_DIR&& other) noexcept {
    if (this != &other) {
        this->~FIO_TEMP_DIR();
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

bool FIO_TEMP_DIR::create(const std::string& prefix, std::string* error) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        if (error) *error = "cannot create a temporary folder in \"" + base.string() + "\": " + std::strerror(errno);
        return false;
    }
    this->~FIO_TEMP_DIR();
    m_path = buf.data();
    return true;
}
