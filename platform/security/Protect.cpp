/*
 * Turns a text into an encrypted, marked string and back, using a key read from a file in the
 * user's configuration folder. Both directions ask GetKey for a private copy of the key. It serves
 * the copy from the cache, else reads the key file, and only when protecting may it make a missing
 * one. The file is written in full under a temporary name and then put in place without replacing,
 * so racing processes settle on one key. Key and plain-text byte buffers are wiped on the way out.
 * The free functions at the end share one static TProtect.
 */
#include "platform/security/Protect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int NonceSize = 12;
constexpr int TagSize = 16;
// sizeof also counts the closing zero of the literal, so the 7 bytes of "HVKP1:" give 6.
constexpr int MarkerSize = sizeof(ProtectMarker) - 1;
const char KeyFileBaseName[] = "havrik.key";

// Wipes a buffer when it goes out of scope, on every path out.
class TWipe
{
public:
    // Only the address is kept: the buffer must be declared before its TWipe, so that it outlives
    // it, and must not be reallocated afterwards.
    TWipe(void *Data, size_t Size) : FData(Data), FSize(Size) {}
    ~TWipe() { OPENSSL_cleanse(FData, FSize); }
    TWipe(const TWipe &) = delete;
    TWipe &operator=(const TWipe &) = delete;

private:
    void *FData;
    size_t FSize;
};

struct TCtxFree
{
    void operator()(EVP_CIPHER_CTX *Ctx) const { EVP_CIPHER_CTX_free(Ctx); }
};
using TCtx = std::unique_ptr<EVP_CIPHER_CTX, TCtxFree>;

QString ErrnoText(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

// Sole owner of a file descriptor; a negative one means there is nothing to close.
class TFd
{
public:
    explicit TFd(int Fd) : FFd(Fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return FFd; }
    // Closes now so a failing close (lost write) can be reported.
    bool Close()
    {
        // Given up before the close, so the destructor does not close the same number a second
        // time, even when this close fails.
        const int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

enum class TKeyRead { Ok, Missing, Failed };

// Fills Key from the file. Only ENOENT counts as Missing, which is what lets GetKey make a new
// key; any other trouble is Failed with a text in Error, so an existing file is not taken for an
// absent one.
template <size_t N>
TKeyRead ReadKeyFile(const QByteArray &Path, std::array<unsigned char, N> &Key, QString &Error)
{
    TFd fd(::open(Path.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT)
            return TKeyRead::Missing;
        Error = ErrnoText(errno);
        return TKeyRead::Failed;
    }
    struct stat st;
    // Checked on the open descriptor, so the test and the read concern the same file. A file of
    // any other length than N is refused, not cut or padded.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != off_t(N)) {
        Error = QStringLiteral("not a key file of %1 bytes").arg(N);
        return TKeyRead::Failed;
    }
    // One read may deliver fewer bytes than asked, so it goes on at offset got until N are there.
    size_t got = 0;
    while (got < N) {
        const ssize_t n = ::read(fd.Get(), Key.data() + got, N - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before N bytes although its size had matched; the part already
        // read is wiped.
        if (n <= 0) {
            Error = n < 0 ? ErrnoText(errno) : QStringLiteral("file ends early");
            OPENSSL_cleanse(Key.data(), N);
            return TKeyRead::Failed;
        }
        got += size_t(n);
    }
    return TKeyRead::Ok;
}

// Makes every missing folder of Path with 0700: it is to hold a secret.
bool MakeFolder(const QString &Path, QString &Error)
{
    const QString clean = QDir::cleanPath(Path);
    QString sofar;
    const QStringList parts = clean.split(QLatin1Char('/'));
    // For "/home/u/.config" the parts are "", "home", "u" and ".config", so sofar grows from empty
    // to "/home", "/home/u" and "/home/u/.config". Folders that exist answer EEXIST and keep their
    // mode.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        sofar += (i == 0 ? QString() : QStringLiteral("/")) + parts[i];
        if (sofar.isEmpty())
            continue; // the root of an absolute path
        if (::mkdir(QFile::encodeName(sofar).constData(), 0700) != 0 && errno != EEXIST) {
            Error = QStringLiteral("cannot create %1: %2").arg(sofar, ErrnoText(errno));
            return false;
        }
    }
    return true;
}

// Repeats after short or interrupted writes; false leaves a partly written file, which the caller
// has to remove.
bool WriteAll(int Fd, const unsigned char *Data, size_t Size)
{
    size_t done = 0;
    while (done < Size) {
        const ssize_t n = ::write(Fd, Data + done, Size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Places the complete temporary file under Path unless Path exists.
// Returns 0, or the errno (EEXIST: another process was first).
int PlaceNoReplace(const QByteArray &Temp, const QByteArray &Path)
{
    // A hard link appears with its full content or not at all, and fails if the name is taken. The
    // temporary name remains and is removed by the caller.
    if (::link(Temp.constData(), Path.constData()) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    // File systems without hard links may still rename without replacing.
    if (::renameat2(AT_FDCWD, Temp.constData(), AT_FDCWD, Path.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

// Makes the key file, or takes the one another process made meanwhile,
// so racing processes end up with the same key.
template <size_t N>
bool CreateKeyFile(const QString &FileName, std::array<unsigned char, N> &Key, QString &Error)
{
    if (!MakeFolder(QFileInfo(FileName).path(), Error))
        return false;
    if (RAND_bytes(Key.data(), int(N)) != 1) {
        Error = QStringLiteral("the random source failed");
        return false;
    }
    const QByteArray path = QFile::encodeName(FileName);
    // mkostemp creates the file with 0600, so the key is never readable by others.
    QByteArray temp = path + ".XXXXXX";
    // The temporary file lies in the folder of the key file, because links and renames work only
    // within one file system.
    TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        Error = ErrnoText(errno);
        return false;
    }
    // Synced before it gets its final name, so a crash should not leave a key file whose content
    // was not yet stored.
    const bool written = WriteAll(fd.Get(), Key.data(), N) && ::fsync(fd.Get()) == 0;
    // Kept because the close below may overwrite errno.
    const int writeError = errno;
    // Close stands first so that it runs even after a failed write.
    if (!fd.Close() || !written) {
        Error = ErrnoText(written ? errno : writeError);
        ::unlink(temp.constData());
        return false;
    }
    const int placed = PlaceNoReplace(temp, path);
    ::unlink(temp.constData()); // gone already after a rename
    if (placed == 0)
        return true;
    if (placed != EEXIST) {
        Error = ErrnoText(placed);
        return false;
    }
    // Another process was first: this key was not used for anything yet, so it is dropped for the
    // one in the file. That file was placed complete, so it can be read at once.
    OPENSSL_cleanse(Key.data(), N);
    if (ReadKeyFile(path, Key, Error) == TKeyRead::Ok)
        return true;
    // A Missing result sets no text, so one is supplied here.
    if (Error.isEmpty())
        Error = QStringLiteral("the key file vanished");
    return false;
}

// The marker as additional authenticated data. Encryption and decryption must feed the same bytes,
// or the tag check fails.
QByteArray Aad()
{
    return QByteArray(ProtectMarker, MarkerSize);
}

} // namespace

TProtect::TProtect(const QString &KeyFolder) : FKeyFolder(KeyFolder) {}

TProtect::~TProtect()
{
    OPENSSL_cleanse(FKey.data(), FKey.size());
}

// Clearing FKeyPath is what makes the next GetKey load again; the wiped FKey alone would be taken
// for a key.
void TProtect::SetKeyFolder(const QString &KeyFolder)
{
    std::lock_guard<std::mutex> lock(FKeyLock);
    FKeyFolder = KeyFolder;
    OPENSSL_cleanse(FKey.data(), FKey.size());
    FKeyPath.clear();
}

void TProtect::ForgetKey()
{
    std::lock_guard<std::mutex> lock(FKeyLock);
    OPENSSL_cleanse(FKey.data(), FKey.size());
    FKeyPath.clear();
}

QString TProtect::KeyFileName() const
{
    std::lock_guard<std::mutex> lock(FKeyLock);
    return KeyFileNameLocked();
}

// The caller holds FKeyLock. The mutex is not recursive, so GetKey, which has it locked already,
// must use this and not KeyFileName.
QString TProtect::KeyFileNameLocked() const
{
    const QString folder = FKeyFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/havrik")
        : FKeyFolder;
    return QDir::cleanPath(folder + QLatin1Char('/') + QLatin1String(KeyFileBaseName));
}

// Hands out a copy, so the encryption itself runs without the lock. The lock is held while the
// file is read or made, so threads sharing this object load it one at a time.
bool TProtect::GetKey(TKey &Key, bool Create)
{
    std::lock_guard<std::mutex> lock(FKeyLock);
    const QString fileName = KeyFileNameLocked();
    // The default folder follows the environment, so the cache holds only
    // while the key file name stays the same.
    if (FKeyPath != fileName) {
        // The cache is emptied first: if loading fails, FKeyPath stays empty and the next call
        // tries again.
        OPENSSL_cleanse(FKey.data(), FKey.size());
        FKeyPath.clear();
        QString error;
        const TKeyRead read = ReadKeyFile(QFile::encodeName(fileName), FKey, error);
        bool have = read == TKeyRead::Ok;
        // A damaged or unreadable file does not lead here: a new key could not open the texts
        // protected with the old one.
        if (read == TKeyRead::Missing && Create)
            have = CreateKeyFile(fileName, FKey, error);
        if (!have) {
            OPENSSL_cleanse(FKey.data(), FKey.size());
            if (Create)
                throw EProtectError(QStringLiteral("Cannot use the password key file %1: %2")
                                        .arg(QDir::toNativeSeparators(fileName), error));
            return false;
        }
        // Set last, so a non-empty FKeyPath means that FKey holds the key of that file.
        FKeyPath = fileName;
    }
    Key = FKey;
    return true;
}

// Builds nonce, ciphertext and tag in one buffer. A text of 3 UTF-8 bytes gives 12 + 3 + 16 = 31
// bytes, 44 characters of base64 and, with the marker, 50 stored characters.
QString TProtect::ProtectText(const QString &Plain)
{
    if (Plain.isEmpty())
        return QString();
    TKey key;
    // Set up before GetKey, so the copy is wiped also when something below throws.
    TWipe wipeKey(key.data(), key.size());
    GetKey(key, true);

    QByteArray plain = Plain.toUtf8();
    TWipe wipePlain(plain.data(), size_t(plain.size()));
    QByteArray blob(NonceSize + plain.size() + TagSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(blob.data());
    // A fresh nonce for each call, since GCM loses its protection when one repeats under the same
    // key. The same text therefore gives a different stored form each time.
    if (RAND_bytes(out, NonceSize) != 1)
        throw EProtectError(QStringLiteral("Cannot protect the password: the random source failed"));

    const QByteArray aad = Aad();
    TCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int tail = 0;
    // The order matters: the nonce length is set before key and nonce, the authenticated data
    // (null output) goes in before the text, and the tag can be fetched only after the final step.
    // The second update overwrites len, so len + tail counts text bytes alone.
    const bool done = ctx
        && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1
        && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), out) == 1
        && EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                             reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size())) == 1
        && EVP_EncryptUpdate(ctx.get(), out + NonceSize, &len,
                             reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) == 1
        && EVP_EncryptFinal_ex(ctx.get(), out + NonceSize + len, &tail) == 1
        && len + tail == plain.size()
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, out + NonceSize + plain.size()) == 1;
    if (!done)
        throw EProtectError(QStringLiteral("Cannot protect the password: encryption failed"));
    return QLatin1String(ProtectMarker) + QString::fromLatin1(blob.toBase64());
}

// Unmarked text passes through; for marked text every failure gives the same empty result, with
// the reason not told apart.
QString TProtect::UnprotectText(const QString &Stored, bool *ok)
{
    if (ok)
        *ok = true;
    if (!IsProtectedText(Stored))
        return Stored; // a value stored before protection existed
    // From here on failure is the default; only a passed tag check sets it back to true.
    if (ok)
        *ok = false;

    const auto decoded = QByteArray::fromBase64Encoding(Stored.mid(MarkerSize).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // 28 bytes are the least: nonce and tag around an empty ciphertext. Anything shorter would
    // make cipherSize negative.
    if (!decoded || decoded.decoded.size() < NonceSize + TagSize)
        return QString();
    const QByteArray &blob = decoded.decoded;
    const auto *in = reinterpret_cast<const unsigned char *>(blob.constData());
    // The reverse of the layout in ProtectText: 31 bytes leave 31 - 12 - 16 = 3.
    const int cipherSize = int(blob.size()) - NonceSize - TagSize;

    TKey key;
    TWipe wipeKey(key.data(), key.size());
    try {
        // A missing key file is not made here, as a new key could not decrypt this text.
        if (!GetKey(key, false))
            return QString();
    } catch (...) {
        return QString(); // GetKey does not throw without Create; stay safe
    }

    QByteArray plain(cipherSize, Qt::Uninitialized);
    TWipe wipePlain(plain.data(), size_t(plain.size()));
    const QByteArray aad = Aad();
    TCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int tail = 0;
    // The tag is checked by the final step: nothing is returned before it passed.
    const bool done = ctx
        && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1
        && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), in) == 1
        && EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                             reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size())) == 1
        && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &len,
                             in + NonceSize, cipherSize) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize,
                               const_cast<unsigned char *>(in + NonceSize + cipherSize)) == 1
        && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + len, &tail) == 1
        && len + tail == cipherSize;
    // The buffer may already hold decrypted bytes that failed the check; they are dropped and
    // wiped by wipePlain.
    if (!done)
        return QString();
    if (ok)
        *ok = true;
    return QString::fromUtf8(plain);
}

// Looks at the prefix only; whether the rest decrypts is found out by UnprotectText.
bool IsProtectedText(const QString &Stored)
{
    return Stored.startsWith(QLatin1String(ProtectMarker));
}

namespace {

// Built on first use; the language makes this initialization happen once even when threads race
// for it.
TProtect &DefaultProtect()
{
    static TProtect protect;
    return protect;
}

} // namespace

QString ProtectText(const QString &Plain)
{
    return DefaultProtect().ProtectText(Plain);
}

QString UnprotectText(const QString &Stored, bool *ok)
{
    return DefaultProtect().UnprotectText(Stored, ok);
}

void SetProtectKeyFolder(const QString &Folder)
{
    DefaultProtect().SetKeyFolder(Folder);
}

void ForgetProtectKey()
{
    DefaultProtect().ForgetKey();
}
