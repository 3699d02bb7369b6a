#pragma once
// Portable suffixes that never change the entity of a call ("/P", "/QRP",
// contest words, and the list of "exceptions.tab").
#include <QString>
#include <QStringView>

#include <vector>

class TDxccSuffixRules
{
public:
    // Clears the list; loads one suffix per line when the file exists.
    void LoadIgnoredSuffixes(const QString &fileName);
    // A listed suffix (exact match), "QRP", "QRPP", "P", or a text of four
    // or more characters without a digit.
    bool IsIgnoredSuffix(QStringView suffix) const;

private:
    std::vector<QString> FIgnored; // sorted, searched without a copy of the suffix
};
