/*
 * Packs a distribution's runtime files into one xz-compressed file and swaps that file into a copy
 * of the ZIP in place of the separate entries. Each runtime file is read twice through one
 * descriptor: first for its size, date and checksum, which fill the uncompressed index at the
 * front, then for its contents, which run through the encoder straight to the output.
 * MakeExeArchive drives this and then has the external zip program delete the old entries and add
 * the pack. Failures travel as message texts, an empty text meaning success.
 */
#include "distrib/RuntimePack.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "base/TextFile.h"
#include "base/FdWrite.h"
#include "base/PackFormat.h"
#include "base/UniqueFd.h"
#include "distrib/ZipReproducible.h"

namespace {

// Lowest byte first, whatever the machine's byte order: 258 in 4 bytes becomes 02 01 00 00. Bits
// above the given width are dropped, so the value must fit.
void Put(QByteArray& to, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) to.append(char(uint8_t(value >> (8 * i))));
}

// The descriptor stays open between the two passes, so both read the same file even if its path is
// replaced meanwhile.
struct PackFile {
  QString name;
  UniqueFd fd;
  uint64_t size = 0;
  uint32_t crc = 0;
  uint32_t mode = 0644;
  int64_t mtime = 0;
};

struct LzmaEnd {
  void operator()(lzma_stream* s) const { lzma_end(s); }
};

// The xz encoder over the files' contents: x86 branch conversion before LZMA2 (most of a runtime
// is machine code), blocks of pack::kBlockBytes compressed in parallel.
bool StartEncoder(lzma_stream& z) {
  static lzma_options_lzma lzma2;
  // This call returns true on failure.
  if (lzma_lzma_preset(&lzma2, 6)) return false;
  const lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &lzma2}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_mt mt{};
  // lzma_cputhreads gives 0 when the number of processors is unknown; the lower bound turns that
  // into one thread.
  mt.threads = std::clamp<uint32_t>(lzma_cputhreads(), 1, 16);
  mt.block_size = pack::kBlockBytes;
  mt.filters = filters;
  mt.check = LZMA_CHECK_CRC64;
  // About 100 MB a thread: no more of them than a quarter of the memory holds. The bytes made do
  // not depend on their number.
  const uint64_t budget = lzma_physmem() ? lzma_physmem() / 4 : uint64_t(1) << 30;
  while (mt.threads > 1 && lzma_stream_encoder_mt_memusage(&mt) > budget) --mt.threads;
  return lzma_stream_encoder_mt(&z, &mt) == LZMA_OK;
}

}  // namespace

QString WriteRuntimePack(const QString& folder, const QStringList& names, const QString& packFile,
                         std::optional<qint64> clampTo) {
  const auto readError = [](const QString& file) { return QStringLiteral("Unable to read file: ") + file; };
  const QString writeError = QStringLiteral("Unable to write file: ") + packFile;
  std::vector<PackFile> files;
  QByteArray index;
  int64_t newest = 0;
  std::vector<char> buffer(1 << 20);
  for (const QString& name : names) {
    const QString path = folder + QLatin1Char('/') + name;
    PackFile f;
    f.name = name;
    // A symbolic link as the last path part is refused, and a FIFO cannot block the open before
    // the regular-file check turns it away.
    f.fd = UniqueFd(::open(EncodeText(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!f.fd.ok() || ::fstat(f.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return readError(path);
    f.size = uint64_t(st.st_size);
    // One execute bit for anybody is enough: 0700 is stored as 0755, 0600 as 0644.
    f.mode = (st.st_mode & 0111) ? 0755 : 0644;
    // The clamp only lowers a date: with a clamp of 1000, 1500 becomes 1000 and 800 stays.
    f.mtime = clampTo ? std::min<int64_t>(st.st_mtim.tv_sec, *clampTo) : st.st_mtim.tv_sec;
    newest = std::max(newest, f.mtime);
    // The CRC first: the index stands before the contents.
    uint32_t crc = 0;
    for (uint64_t left = f.size; left > 0;) {
      const ssize_t n = ::pread(f.fd.get(), buffer.data(), size_t(std::min<uint64_t>(left, buffer.size())),
                                off_t(f.size - left));
      if (n < 0 && errno == EINTR) continue;
      // Zero bytes before the recorded size means the file has shrunk; going on would loop
      // forever.
      if (n <= 0) return readError(path);
      crc = lzma_crc32(reinterpret_cast<const uint8_t*>(buffer.data()), size_t(n), crc);
      left -= uint64_t(n);
    }
    f.crc = crc;
    const QByteArray stored = name.toUtf8();
    // An entry is 26 fixed bytes and then the name, so an 8-byte name makes 34. The length counts
    // UTF-8 bytes, not characters.
    Put(index, f.size, 8);
    Put(index, f.crc, 4);
    Put(index, f.mode, 4);
    Put(index, uint64_t(f.mtime), 8);
    Put(index, uint64_t(stored.size()), 2);
    index += stored;
    files.push_back(std::move(f));
  }

  UniqueFd out(::open(EncodeText(packFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!out.ok()) return writeError;
  QByteArray header(pack::kMagic, int(pack::kMagicSize));
  Put(header, uint64_t(files.size()), 4);
  Put(header, uint64_t(index.size()), 4);
  header += index;
  if (!WriteAllToFd(out.get(), header.constData(), size_t(header.size()))) return writeError;

  std::unique_ptr<lzma_stream, LzmaEnd> z(new lzma_stream(LZMA_STREAM_INIT));
  if (!StartEncoder(*z)) return QStringLiteral("The xz encoder cannot be started");
  std::vector<uint8_t> compressed(1 << 20);
  // Feeds the pending input to the encoder and writes out what it yields. A run ends once the
  // input is consumed, perhaps with no output yet; a finish goes on until the encoder reports the
  // end of the stream.
  const auto drain = [&](lzma_action action, lzma_ret& ret) {
    do {
      z->next_out = compressed.data();
      z->avail_out = compressed.size();
      ret = lzma_code(z.get(), action);
      if (ret != LZMA_OK && ret != LZMA_STREAM_END) return false;
      const size_t made = compressed.size() - z->avail_out;
      if (made > 0 && !WriteAllToFd(out.get(), reinterpret_cast<const char*>(compressed.data()), made)) return false;
    } while (z->avail_in > 0 || (action == LZMA_FINISH && ret != LZMA_STREAM_END));
    return true;
  };
  lzma_ret ret = LZMA_OK;
  for (const PackFile& f : files) {
    uint64_t done = 0;
    // An empty file adds nothing to the stream and stands in the index alone.
    while (done < f.size) {
      const ssize_t n = ::pread(f.fd.get(), buffer.data(), size_t(std::min<uint64_t>(f.size - done, buffer.size())),
                                off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return readError(folder + QLatin1Char('/') + f.name);
      z->next_in = reinterpret_cast<const uint8_t*>(buffer.data());
      z->avail_in = size_t(n);
      if (!drain(LZMA_RUN, ret)) return writeError;
      done += uint64_t(n);
    }
  }
  if (!drain(LZMA_FINISH, ret)) return writeError;
  // Set after the last write, which would otherwise change the date again.
  const struct timespec times[2] = {{newest, 0}, {newest, 0}};
  if (::futimens(out.get(), times) != 0 || !out.close()) return writeError;
  return {};
}

QString MakeExeArchive(const QString& zipProgram, const QString& zipArchive, const QString& sourceDir,
                       const QStringList& runtimeNames, const QString& workFolder, QString* error) {
  const auto fail = [error](const QString& why) {
    if (error) *error = why;
    return QString();
  };
  if (runtimeNames.isEmpty()) return zipArchive;  // a stand-in Setup.exe, without a runtime
  const std::optional<qint64> clamp = SourceDateEpoch();
  const QString packFile = workFolder + QLatin1Char('/') + QLatin1String(pack::kEntryName);
  const QString archive = workFolder + QLatin1Char('/') + QFileInfo(zipArchive).fileName();
  if (const QString failed = WriteRuntimePack(sourceDir, runtimeNames, packFile, clamp); !failed.isEmpty())
    return fail(failed);
  // QFile::copy does not overwrite, so a leftover must go first. The archive bears the ZIP's own
  // file name, so workFolder must not be the ZIP's folder.
  QFile::remove(archive);
  if (!QFile::copy(zipArchive, archive)) return fail(QStringLiteral("Unable to write file: ") + archive);
  // zip as for the ZIP: names taken as they stand, dates in UTC, no extra fields; the pack stored,
  // as it is compressed already.
  const auto runZip = [&](const QStringList& arguments) {
    QProcess zip;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC0"));
    zip.setProcessEnvironment(env);
    // The pack is named without a folder, so zip must run where it lies. The archive path is
    // resolved from here too, so workFolder must be absolute.
    zip.setWorkingDirectory(workFolder);
    zip.setProcessChannelMode(QProcess::MergedChannels);
    // With no input to read, zip cannot wait for an answer.
    zip.setStandardInputFile(QProcess::nullDevice());
    zip.start(zipProgram, arguments);
    // No time limit applies; a program that cannot be started also ends up in the failure text.
    if (zip.waitForFinished(-1) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0) return QString();
    return QFileInfo(zipProgram).fileName() + QStringLiteral(" failed: ") +
           QString::fromLocal8Bit(zip.readAll()).trimmed().replace(QLatin1Char('\n'), QLatin1String(" / "));
  };
  QString failed = runZip(QStringList{QStringLiteral("-q"), QStringLiteral("-nw"), QStringLiteral("-d"), archive} + runtimeNames);
  if (failed.isEmpty())
    failed = runZip({QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-X"), QStringLiteral("-nw"), archive,
                     QLatin1String(pack::kEntryName)});
  QFile::remove(packFile);
  if (!failed.isEmpty()) {
    QFile::remove(archive);
    return fail(failed);
  }
  // The same clamp as for the pack's dates. On failure the archive is removed, so no half-treated
  // one stays behind.
  if (NormaliseZipArchive(archive, clamp) != ZipNormalised::Done) {
    QFile::remove(archive);
    return fail(QStringLiteral("Unable to write file: ") + archive);
  }
  return archive;
}
