// Lower bounds for a page run: the file system work pages need and nothing
// else. Pages are named <keyword with '-' for ' '>.php; no placeholder work,
// no randomness, no fsync.
//
//   zelvaro_floor DATASET OUTDIR [PAGE_BYTES]
//     Per keyword reads one template, one article and one content block whole
//     (fresh open each time, no caching), then writes one page-sized buffer
//     straight to its name.
//
//   zelvaro_floor --rename DATASET OUTDIR PAGE_BYTES
//     Reads nothing but the keyword list (for the names), then per keyword
//     writes PAGE_BYTES to a hidden file in OUTDIR and renames it over the
//     page's name, plus index.php the same way: the write path alone.
//
// Prints the elapsed seconds on stderr.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "zelvaro_floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string readWhole(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        die("open " + path);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        die("stat " + path);
    std::string data(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            die("read " + path);
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    ::close(fd);
    return data;
}

void writeWhole(const std::string &path, const std::string &data)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        die("create " + path);
    size_t put = 0;
    while (put < data.size()) {
        ssize_t n = ::write(fd, data.data() + put, data.size() - put);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            die("write " + path);
        }
        put += static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
        die("close " + path);
}

// The folder is opened once and names resolved against it, as a writer that
// keeps its folder open would.
void writeByRename(int dirFd, const std::string &name, const std::string &data)
{
    const std::string hidden = "." + name + ".tmp";
    int fd = ::openat(
        dirFd, hidden.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        die("create " + hidden);
    size_t put = 0;
    while (put < data.size()) {
        ssize_t n = ::write(fd, data.data() + put, data.size() - put);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            die("write " + hidden);
        }
        put += static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
        die("close " + hidden);
    if (::renameat(dirFd, hidden.c_str(), dirFd, name.c_str()) != 0)
        die("rename " + hidden);
}

bool hasExt(const std::string &name)
{
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    return ext == "txt" || ext == "htm" || ext == "html";
}

// Listed once up front, like the real run fills its pools once.
std::vector<std::string> listFolder(const std::string &dir)
{
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        die("opendir " + dir);
    std::vector<std::string> out;
    while (dirent *e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || !hasExt(name))
            continue;
        std::string path = dir + "/" + name;
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out.push_back(std::move(path));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    if (out.empty()) {
        errno = ENOENT;
        die("no source files in " + dir);
    }
    return out;
}

std::vector<std::string> readKeywords(const std::string &path)
{
    std::string all = readWhole(path);
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        if (nl == std::string::npos)
            nl = all.size();
        std::string line = all.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(std::move(line));
        pos = nl + 1;
    }
    return out;
}

std::string pageName(std::string keyword)
{
    std::replace(keyword.begin(), keyword.end(), ' ', '-');
    return keyword + ".php";
}

void renameFloor(const std::string &dataset, const std::string &outdir, long pageBytes)
{
    const auto keywords = readKeywords(dataset + "/keywords.txt");
    const int dirFd = ::open(outdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        die("open " + outdir);
    // One buffer for every page: nothing is composed.
    const std::string page(static_cast<size_t>(pageBytes), 'x');
    for (const auto &keyword : keywords)
        writeByRename(dirFd, pageName(keyword), page);
    writeByRename(dirFd, "index.php", page);
    ::close(dirFd);
}

void readFloor(const std::string &dataset, const std::string &outdir, long pageBytes)
{
    const auto templates = listFolder(dataset + "/templates");
    const auto articles = listFolder(dataset + "/articles");
    const auto blocks = listFolder(dataset + "/blocks");
    const auto keywords = readKeywords(dataset + "/keywords.txt");

    // Stands in for what substitution adds: header tag, link blocks, ads.
    const std::string extra(2048, 'x');

    std::string page;
    for (size_t i = 0; i < keywords.size(); ++i) {
        std::string tpl = readWhole(templates[i % templates.size()]);
        std::string art = readWhole(articles[i % articles.size()]);
        std::string blk = readWhole(blocks[i % blocks.size()]);

        page.clear();
        page.reserve(tpl.size() + art.size() + blk.size() + extra.size());
        page += tpl;
        page += art;
        page += blk;
        page += extra;
        if (pageBytes > 0)
            page.resize(static_cast<size_t>(pageBytes), 'x');

        writeWhole(outdir + "/" + pageName(keywords[i]), page);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bool byRename = argc > 1 && std::strcmp(argv[1], "--rename") == 0;
    const int first = byRename ? 2 : 1;
    const int given = argc - first;
    if ((byRename && given != 3) || (!byRename && given != 2 && given != 3)) {
        std::fprintf(stderr,
            "usage: %s DATASET OUTDIR [PAGE_BYTES]\n"
            "       %s --rename DATASET OUTDIR PAGE_BYTES\n",
            argv[0], argv[0]);
        return 2;
    }
    // The average size of the pages the real program wrote, when known: the floor then writes
    // exactly as many bytes per page.
    const long pageBytes = given == 3 ? std::atol(argv[first + 2]) : 0;
    if (byRename && pageBytes <= 0) {
        std::fprintf(stderr, "zelvaro_floor: PAGE_BYTES must be a positive number\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    if (byRename)
        renameFloor(argv[first], argv[first + 1], pageBytes);
    else
        readFloor(argv[first], argv[first + 1], pageBytes);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "%.3f\n", took.count());
    return 0;
}
