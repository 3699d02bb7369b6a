#pragma once
// Splitting a command line the user typed into a program and its
// arguments. Nothing here runs a shell: the words become an argument list.
#include <QString>
#include <QStringList>

#include <functional>

// A double quote toggles quoting and is dropped, but begins a word (so ""
// is an empty word); outside quotes blank, tab, CR and LF end a word.
QStringList SplitCommandWords(const QString &line);

// Finds the full path of a program name; empty when there is none.
using TProgramResolver = std::function<QString(const QString &name)>;

// An unquoted line that resolves as a whole is the program (a path with
// blanks); otherwise the shortest prefix of words that resolves is the
// program and the rest are the arguments. When nothing resolves, the first
// word is the program unchanged, the rest the arguments, and false is
// returned; an empty line gives false with both outputs empty.
bool SplitQuotedArgs(const QString &line, const TProgramResolver &resolver, QString &program,
                     QStringList &arguments);

// Every occurrence of the placeholder in every argument replaced by value;
// an empty placeholder leaves the list as it is.
QStringList ReplaceInArgs(const QStringList &arguments, const QString &placeholder, const QString &value);
