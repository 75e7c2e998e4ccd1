/*
 * Keeps prepared samples and texts as one file each, built whole in memory and put in place by a
 * rename. A store frames its payload in Entry and hands it to StoreEntry; a find goes back through
 * EntryFile and EntryBody, and counts as a hit only when the payload ends exactly where the
 * checksum begins. Problems go to NoteProblem, and the caller carries on without the entry.
 * StoreEntry updates its flags and byte sum under the mutex, but Trim reads them without it, so
 * Trim has to run after the stores have ended.
 */
#include "prepared_cache.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "content_hash.h"
#include "tamberlo/message_text.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tamberlo::prompts {
namespace {

// An entry's first bytes: what it is, and which layout follows.
constexpr std::string_view kMagic = "tamberlo prepared 1\n";
// Differs from kMagic so that a text entry is never read as samples, even under the same key.
constexpr std::string_view kTextMagic = "tamberlo text 1\n";
// LookThrough tells entries from other files by this ending alone; a file without it is neither
// counted nor trimmed.
constexpr std::string_view kEntryExtension = ".prepared";
constexpr std::string_view kTemporaryExtension = ".part";
// No entry is larger: one recording's samples are at most a few MiB.
constexpr std::size_t kMostEntryBytes = 64u << 20;
// A temporary file this old was left by a writer that was killed: a write
// takes milliseconds.
constexpr auto kAbandonedAfter = std::chrono::hours(1);

// A layout change must change kMagic; a field prepare adds must join the
// layout (and every entry made before misses).
static_assert(sizeof(prepare::Prepared) == 168 && sizeof(prepare::SourceFormat) == 80,
              "prepare::Prepared changed: write its new fields into an entry and change kMagic");

// Builds an entry's bytes in memory. Numbers take eight bytes, lowest first, whatever the
// machine's own order, and text and samples carry their length in front, so Reader needs no
// separators.
class Writer {
 public:
  void Bytes(std::span<const std::uint8_t> bytes) {
    U64(bytes.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  void Text(std::string_view text) {
    Bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  void U64(std::uint64_t value) {
    // 258 is written as 2, 1 and then six zeros.
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  // Keeps the exact bits, so infinities and NaN come back as they were.
  void Double(double value) { U64(std::bit_cast<std::uint64_t>(value)); }
  std::vector<std::uint8_t>& Out() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

// Reads what Writer wrote; every read fails once one ran past the end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  bool U64(std::uint64_t& value) {
    // at_ never passes in_.size(), so this subtraction cannot wrap.
    if (in_.size() - at_ < 8) return Fail();
    value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{in_[at_ + i]} << (8 * i);
    at_ += 8;
    return true;
  }
  bool Double(double& value) {
    std::uint64_t bits = 0;
    if (!U64(bits)) return false;
    value = std::bit_cast<double>(bits);
    return true;
  }
  bool Int(int& value) {
    std::uint64_t bits = 0;
    // A negative int was widened by the writer to a huge number (-1 to 2^64 - 1), so it is refused
    // here instead of being cut to fit.
    if (!U64(bits) || bits > 0x7fffffff) return Fail();
    value = static_cast<int>(bits);
    return true;
  }
  bool Bytes(std::vector<std::uint8_t>& bytes) {
    std::uint64_t size = 0;
    // The size is compared with what is left, not added to at_, where a damaged length could wrap.
    // It is also refused before any memory is taken for it.
    if (!U64(size) || size > in_.size() - at_) return Fail();
    bytes.assign(in_.begin() + static_cast<std::ptrdiff_t>(at_), in_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
    at_ += size;
    return true;
  }
  bool Text(std::string& text) {
    std::vector<std::uint8_t> bytes;
    if (!Bytes(bytes)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
  }
  // Also true after a failed read, since Fail moves to the end: check the reads' own results
  // first.
  bool AtEnd() const { return at_ == in_.size(); }

 private:
  bool Fail() {
    // With nothing left, every later read fails too, so a chain of reads cannot pick up again in
    // the middle of a field.
    at_ = in_.size();
    return false;
  }
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

// The order of these calls is the layout: ReadPrepared must take the same fields in the same order
// and of the same kinds.
void WritePrepared(Writer& writer, const prepare::Prepared& prepared) {
  writer.Text(prepared.source.container);
  writer.Text(prepared.source.encoding);
  writer.U64(static_cast<std::uint64_t>(prepared.source.rate));
  writer.U64(static_cast<std::uint64_t>(prepared.source.channels));
  writer.Double(prepared.source.seconds);
  writer.Bytes(prepared.samples);
  writer.Double(prepared.peakBeforeDbfs);
  writer.Double(prepared.peakAfterDbfs);
  writer.Double(prepared.loudnessBeforeLufs);
  writer.Double(prepared.loudnessAfterLufs);
  writer.U64(prepared.clippedSamples);
  writer.U64(prepared.warnings.size());
  for (const std::string& warning : prepared.warnings) writer.Text(warning);
}

// On false, prepared may be partly filled, and the caller must drop it.
bool ReadPrepared(Reader& reader, prepare::Prepared& prepared) {
  std::uint64_t warnings = 0;
  if (!reader.Text(prepared.source.container) || !reader.Text(prepared.source.encoding) ||
      !reader.Int(prepared.source.rate) || !reader.Int(prepared.source.channels) ||
      !reader.Double(prepared.source.seconds) || !reader.Bytes(prepared.samples) ||
      !reader.Double(prepared.peakBeforeDbfs) || !reader.Double(prepared.peakAfterDbfs) ||
      !reader.Double(prepared.loudnessBeforeLufs) || !reader.Double(prepared.loudnessAfterLufs) ||
      !reader.U64(prepared.clippedSamples) || !reader.U64(warnings)) {
    return false;
  }
  // The count needs no limit of its own: each text takes at least its eight length bytes, so too
  // large a count soon runs into the end and fails.
  for (std::uint64_t i = 0; i < warnings; ++i) {
    if (!reader.Text(prepared.warnings.emplace_back())) return false;
  }
  return true;
}

std::string SystemText(int error) { return std::strerror(error); }

// unique_ptr does not call this for a null file, so a failed open can be held in a File as well.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const std::filesystem::path& path, bool writing) {
#ifdef _WIN32
  return File(::_wfopen(path.c_str(), writing ? L"wb" : L"rb"));
#else
  return File(std::fopen(path.c_str(), writing ? "wb" : "rb"));
#endif
}

// The whole file, or nullopt with errno set (ENOENT: there is none,
// EFBIG: longer than any entry).
std::optional<std::vector<std::uint8_t>> ReadEntryFile(const std::filesystem::path& path) {
  // A device, a pipe or a file far larger than any entry (a link made to
  // one, say) is no entry, and is not read.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    errno = ENOENT;
    return std::nullopt;
  }
  // Checked before the open, because opening a pipe could wait for a writer. When the size cannot
  // be read, file_size gives its largest value, which ends here too.
  if (!std::filesystem::is_regular_file(status) || std::filesystem::file_size(path, ec) > kMostEntryBytes || ec) {
    errno = EFBIG;
    return std::nullopt;
  }
  const File file = OpenFile(path, false);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[65536];
  while (true) {
    const std::size_t got = std::fread(block, 1, sizeof block, file.get());
    bytes.insert(bytes.end(), block, block + got);
    // Checked again while reading, since the file may have grown after its size was asked.
    if (bytes.size() > kMostEntryBytes) {
      errno = EFBIG;
      return std::nullopt;
    }
    // A short block means the end or an error; ferror below tells which.
    if (got < sizeof block) break;
  }
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

// Writes bytes to path, which is new; 0, or the error.
int WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  File file = OpenFile(path, true);
  // EIO stands in when errno was not set, because 0 would be taken for success.
  if (!file) return errno != 0 ? errno : EIO;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return errno != 0 ? errno : EIO;
  // Closed by hand, not by FileCloser, because buffered bytes may reach the disk only now and a
  // full disk may first show in fclose's result. The release keeps the file from being closed
  // twice.
  std::FILE* closing = file.release();
  if (std::fclose(closing) != 0) return errno != 0 ? errno : EIO;
  return 0;
}

long ProcessNumber() {
#ifdef _WIN32
  return ::_getpid();
#else
  return ::getpid();
#endif
}

// The size is compared first, or the subtraction would wrap for a text shorter than end.
bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

namespace {

// magic, the key, what write writes, then the checksum of all before it.
template <typename Write>
std::vector<std::uint8_t> Entry(std::string_view magic, const std::string& key, const Write& write) {
  // A text entry with a 5-byte key and a 3-byte text takes 16 bytes of magic, 8 + 5 for the key, 8
  // + 3 for the text and 16 for the checksum: 56 in all.
  Writer writer;
  writer.Out().assign(magic.begin(), magic.end());
  writer.Text(key);
  write(writer);
  // Taken before its own two halves are appended; EntryBody hashes the same range, all but the
  // last 16 bytes.
  const Hash128 sum = HashOf(writer.Out());
  writer.U64(sum.high);
  writer.U64(sum.low);
  // Out gives a reference, so without the move the whole entry would be copied.
  return std::move(writer.Out());
}

// What follows the key in an entry of magic and key, with its checksum
// right; nullopt when it is no such entry.
std::optional<Reader> EntryBody(std::span<const std::uint8_t> bytes, std::string_view magic, const std::string& key) {
  constexpr std::size_t kSumBytes = 16;
  // This size check also makes the first and last calls below valid.
  if (bytes.size() < magic.size() + kSumBytes ||
      !std::equal(magic.begin(), magic.end(), bytes.begin(),
                  [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
    return std::nullopt;
  }
  const std::span<const std::uint8_t> body = bytes.first(bytes.size() - kSumBytes);
  Reader sumReader(bytes.last(kSumBytes));
  Hash128 sum;
  if (!sumReader.U64(sum.high) || !sumReader.U64(sum.low) || !(HashOf(body) == sum)) return std::nullopt;
  // The reader looks into bytes without owning them, so bytes must outlive it. It stops before the
  // checksum, which lets AtEnd mean that the payload was used up.
  Reader reader(body.subspan(magic.size()));
  std::string stored;
  // Two keys whose hashes are equal would share a file name; comparing the whole key turns that
  // into a miss.
  if (!reader.Text(stored) || stored != key) return std::nullopt;
  return reader;
}

}  // namespace

std::vector<std::uint8_t> EntryBytes(const std::string& key, const prepare::Prepared& prepared) {
  return Entry(kMagic, key, [&](Writer& writer) { WritePrepared(writer, prepared); });
}

std::optional<prepare::Prepared> FromEntryBytes(std::span<const std::uint8_t> bytes, const std::string& key) {
  std::optional<Reader> reader = EntryBody(bytes, kMagic, key);
  prepare::Prepared prepared;
  // Bytes left over make it a miss as well, even under a right checksum.
  if (!reader || !ReadPrepared(*reader, prepared) || !reader->AtEnd()) return std::nullopt;
  return prepared;
}

std::vector<std::uint8_t> TextEntryBytes(const std::string& key, const std::string& text) {
  return Entry(kTextMagic, key, [&](Writer& writer) { writer.Text(text); });
}

std::optional<std::string> FromTextEntryBytes(std::span<const std::uint8_t> bytes, const std::string& key) {
  std::optional<Reader> reader = EntryBody(bytes, kTextMagic, key);
  std::string text;
  if (!reader || !reader->Text(text) || !reader->AtEnd()) return std::nullopt;
  return text;
}

PreparedCache::PreparedCache(std::filesystem::path folder, std::uint64_t limitBytes)
    : folder_(std::move(folder)), limitBytes_(limitBytes) {}

std::filesystem::path PreparedCache::EntryPath(const std::string& key) const {
  // Hashing gives a name of fixed form whatever characters or length the key has.
  return folder_ / (HashOf(key).Hex() + std::string(kEntryExtension));
}

void PreparedCache::NoteProblem(const std::string& what) {
  // The mutex is not recursive, so callers must not hold it here.
  std::lock_guard lock(mutex_);
  if (problem_.empty()) problem_ = "The cache " + Quoted(EscapedAbsolutePath(folder_)) + " " + what;
}

std::string PreparedCache::Problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

std::optional<std::vector<std::uint8_t>> PreparedCache::EntryFile(const std::string& key) {
  const std::filesystem::path path = EntryPath(key);
  // Cleared so that an error left from an earlier call is not reported as this read's.
  errno = 0;
  std::optional<std::vector<std::uint8_t>> bytes = ReadEntryFile(path);
  if (!bytes) {
    if (errno == EFBIG) {
      NoteDamaged(key);
    } else if (errno != ENOENT && errno != ENOTDIR) {
      NoteProblem("cannot be read (" + SystemText(errno) + "), so what could not be read was spoken or prepared anew");
    }
  }
  return bytes;
}

void PreparedCache::NoteDamaged(const std::string& key) {
  NoteProblem("held a damaged entry or another program's file, " + Quoted(EscapedName(EntryPath(key).filename())) +
              ", which was made anew");
}

// Find and FindText call this only after the entry was checked, so a damaged one is not made to
// look recent. The write time is what LookThrough sorts by.
void PreparedCache::Used(const std::string& key) {
  std::error_code ignored;  // a cache that cannot be written still serves
  std::filesystem::last_write_time(EntryPath(key), std::filesystem::file_time_type::clock::now(), ignored);
}

std::optional<prepare::Prepared> PreparedCache::Find(const std::string& key) {
  const std::optional<std::vector<std::uint8_t>> bytes = EntryFile(key);
  if (!bytes) return std::nullopt;
  std::optional<prepare::Prepared> prepared = FromEntryBytes(*bytes, key);
  if (!prepared) {
    NoteDamaged(key);
    return std::nullopt;
  }
  Used(key);
  return prepared;
}

std::optional<std::string> PreparedCache::FindText(const std::string& key) {
  const std::optional<std::vector<std::uint8_t>> bytes = EntryFile(key);
  if (!bytes) return std::nullopt;
  std::optional<std::string> text = FromTextEntryBytes(*bytes, key);
  if (!text) {
    NoteDamaged(key);
    return std::nullopt;
  }
  Used(key);
  return text;
}

void PreparedCache::Store(const std::string& key, const prepare::Prepared& prepared) {
  StoreEntry(key, EntryBytes(key, prepared));
}

void PreparedCache::StoreText(const std::string& key, const std::string& text) {
  StoreEntry(key, TextEntryBytes(key, text));
}

void PreparedCache::StoreEntry(const std::string& key, std::span<const std::uint8_t> bytes) {
  // One counter for all caches in the process: with the process number it gives each write its own
  // temporary name, even when two threads store the same key. The last rename then wins.
  static std::atomic<unsigned> written{0};
  {
    // Held just for the flag, so threads write their files side by side; a write already under way
    // goes on when another one fails.
    std::lock_guard lock(mutex_);
    if (!writable_) return;
  }
  const std::filesystem::path path = EntryPath(key);
  const std::filesystem::path temporary =
      folder_ / ("." + path.stem().string() + "." + std::to_string(ProcessNumber()) + "-" + std::to_string(written++) +
                 std::string(kTemporaryExtension));
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  int error = ec ? ec.value() : WriteNewFile(temporary, bytes);
  if (error == 0) {
    // The temporary file is in the same folder, so this is a plain change of name, and a reader
    // sees the old entry or the new one, not half of either.
    std::filesystem::rename(temporary, path, ec);
    error = ec.value();
  }
  if (error != 0) {
    std::filesystem::remove(temporary, ec);
    NoteProblem("cannot be written (" + (ec ? ec.message() : SystemText(error)) +
                "), so what was spoken and prepared is not kept");
    // Locked only now, because NoteProblem takes the same mutex.
    std::lock_guard lock(mutex_);
    writable_ = false;
    return;
  }
  std::lock_guard lock(mutex_);
  stored_ = true;
  // An entry that replaces another adds its full size too, so the sum may exceed the folder's
  // growth; that only brings the next look sooner.
  storedBytes_ += bytes.size();
}

namespace {

// The count beside the entries: a first line "SECONDS TOTAL" written by
// the last look through the folder (when, since the epoch, and the bytes
// its entries then held), then a line "+BYTES" for each build that
// stored entries since. Builds add their lines as they end, side by side.
constexpr std::string_view kCountName = ".count";

// Low enough that no sum of counts up to it wraps 64 bits.
constexpr std::uint64_t kMostCountedBytes = std::uint64_t{1} << 62;

struct Count {
  std::chrono::system_clock::time_point lookedAt;
  std::uint64_t bytes = 0;  // at the look and stored since
};

// A first line ending in 1000, then +200 and +300, gives 1500 bytes. Nullopt makes Trim look
// through the folder and write a new count.
std::optional<Count> ReadCount(const std::filesystem::path& file) {
  const File in = OpenFile(file, false);
  if (!in) return std::nullopt;
  long long seconds = 0;
  unsigned long long total = 0;
  if (std::fscanf(in.get(), "%lld %llu\n", &seconds, &total) != 2) return std::nullopt;
  if (total > kMostCountedBytes) return std::nullopt;
  Count count{std::chrono::system_clock::time_point(std::chrono::seconds(seconds)), total};
  for (unsigned long long added = 0; std::fscanf(in.get(), "+%llu\n", &added) == 1;) {
    // A count past any folder's is no count (a damaged file): looked through.
    if (added > kMostCountedBytes - count.bytes) return std::nullopt;
    count.bytes += added;
  }
  // The loop also stops at a line of another form; only one that reached the end has read the
  // whole count.
  if (!std::feof(in.get())) return std::nullopt;
  return count;
}

}  // namespace

void PreparedCache::Trim() {
  if (!stored_) return;
  const std::filesystem::path countFile = folder_ / kCountName;
  const std::optional<Count> count = ReadCount(countFile);
  const auto now = std::chrono::system_clock::now();
  // A look time in the future, as after the clock was set back, is not trusted. storedBytes_ is
  // compared first so that the subtraction cannot wrap. With a limit of 256 MiB and 250 counted, 4
  // MiB stored adds a line (250 <= 252), while 7 MiB brings a look (250 > 249).
  if (count && now - count->lookedAt < kCountTrustedFor && now >= count->lookedAt && storedBytes_ <= limitBytes_ &&
      count->bytes <= limitBytes_ - storedBytes_) {
    // One write of one line, at the end: builds ending side by side add theirs whole.
#ifdef _WIN32
    std::FILE* out = ::_wfopen(countFile.c_str(), L"ab");
#else
    std::FILE* out = std::fopen(countFile.c_str(), "ab");
#endif
    if (out != nullptr) {
      const std::string line = "+" + std::to_string(storedBytes_) + "\n";
      // Must come before the first write: without a buffer, the line is not held back until the
      // close.
      std::setvbuf(out, nullptr, _IONBF, 0);
      std::fwrite(line.data(), 1, line.size(), out);
      std::fclose(out);
    }
    return;
  }
  const std::uint64_t total = LookThrough();
  // Written whole under a name of its own, then given its name: a kill
  // leaves the count before, which only brings the next look sooner.
  const std::string text =
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()) + " " +
      std::to_string(total) + "\n";
  // For process 41 this is ".count.41.part", a form LookThrough sweeps when it is left behind.
  const std::filesystem::path temporary =
      folder_ / ("." + std::string(kCountName.substr(1)) + "." + std::to_string(ProcessNumber()) +
                 std::string(kTemporaryExtension));
  std::error_code ec;
  if (WriteNewFile(temporary, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) == 0) {
    std::filesystem::rename(temporary, countFile, ec);
  }
  if (ec) std::filesystem::remove(temporary, ec);
}

std::uint64_t PreparedCache::LookThrough() {
  struct Entry {
    std::filesystem::file_time_type used;
    std::uint64_t size;
    std::filesystem::path path;
  };
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  const auto now = std::filesystem::file_time_type::clock::now();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code statEc;
    const auto used = it->last_write_time(statEc);
    const std::uint64_t size = it->file_size(statEc);
    if (statEc || !it->is_regular_file(statEc)) continue;
    if (name.front() == '.' && EndsWith(name, kTemporaryExtension)) {
      // A younger one may belong to another build that is still writing it.
      if (now - used > kAbandonedAfter) std::filesystem::remove(it->path(), statEc);
    } else if (EndsWith(name, kEntryExtension)) {
      entries.push_back({used, size, it->path()});
      total += size;
    }
  }
  // Oldest use first. With a limit of 10 and sizes 4, 5 and 6 in that order, the total goes from
  // 15 to 11 to 6, and the last entry stays.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
  for (const Entry& entry : entries) {
    if (total <= limitBytes_) break;
    // An entry that could not be removed still counts, and the next oldest is tried.
    if (std::filesystem::remove(entry.path, ec)) total -= entry.size;
  }
  return total;
}

std::filesystem::path UserCacheFolder(std::string& why) {
  const std::filesystem::path tail = std::filesystem::path("tamberlo") / "prepared";
#ifdef _WIN32
  const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
  // A relative path would make the folder depend on where the build was started.
  if (local != nullptr && std::filesystem::path(local).is_absolute()) return std::filesystem::path(local) / tail;
  why = "There is no cache folder (LOCALAPPDATA is not set), so what is spoken and prepared is not kept";
#else
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // An unset or relative value falls through to HOME; why is set only when both fail.
  if (cache != nullptr && std::filesystem::path(cache).is_absolute()) return std::filesystem::path(cache) / tail;
  const char* home = std::getenv("HOME");
  if (home != nullptr && std::filesystem::path(home).is_absolute()) {
    return std::filesystem::path(home) / ".cache" / tail;
  }
  why =
      "There is no cache folder (neither XDG_CACHE_HOME nor HOME names one), so what is spoken and prepared is "
      "not kept";
#endif
  return {};
}

}  // namespace tamberlo::prompts
