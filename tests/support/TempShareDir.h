// A copy of the shipped read-only folder beside the test programs, in a
// temporary folder, whose country files can be damaged at will; a test
// hands Path() to the data module as its shipped folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TTempShareDir
{
public:
    // How a shipped file is spoilt.
    enum TDamage { Missing, Empty, Cut, Random };

    TTempShareDir(); // throws std::runtime_error when the copy fails
    TTempShareDir(const TTempShareDir &) = delete;
    TTempShareDir &operator=(const TTempShareDir &) = delete;

    // With the trailing "/".
    QString Path() const;
    QString CtyFile(const char *name) const { return Path() + QStringLiteral("ctyfiles/") + QLatin1String(name); }

    // Spoils ctyfiles/<name>: removed, emptied, cut in the middle of a
    // record, or replaced by bytes of no meaning. Cut gives the damaged
    // line's number in `line`.
    void Damage(const char *name, TDamage damage, int *line = nullptr);
    // The shipped original of ctyfiles/<name> back in place.
    void Restore(const char *name);
    static const char *DamageName(TDamage damage);

private:
    QString Original(const char *name) const;
    QTemporaryDir dir_;
};
