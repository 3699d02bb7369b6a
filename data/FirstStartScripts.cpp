/*
 * Composes the text of two bash scripts, one that creates a database account and one that dumps
 * databases. The Check functions return an empty string for acceptable input and a message
 * otherwise; the script builders hand that result to Require, which throws before any text is put
 * together. Accepted values are then quoted with ShellQuote or, for the user name of the new
 * account, inserted as they are, which relies on the narrow character set of the check. No
 * password is part of the text, since the scripts ask for it when they run.
 */
#include "data/FirstStartScripts.h"

#include "platform/HavrikError.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The pattern has to cover the whole text. Unanchored, "[0-9]{1,5}" would also accept "12x".
bool Matches(const QString &text, const char *pattern)
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    return re.match(text).hasMatch();
}

void Require(const QString &problem)
{
    if (!problem.isEmpty())
        throw EHavrikError(problem);
}

// Each entry becomes one line without added indentation, which the closing EOFSQL needs: the shell
// recognises it only when it stands alone on its line.
QString Script(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

QString CheckScriptUserName(const QString &user)
{
    if (Matches(user, "[A-Za-z0-9_]{4,32}"))
        return {};
    return QStringLiteral("Username may hold only letters, digits and _ (4 to 32 characters) !");
}

QString CheckScriptHost(const QString &host)
{
    // The first character may not be a hyphen, so "-x" is refused and "my-host" passes. Colons let
    // IPv6 addresses such as "::1" through, and an empty host fails because one character is
    // required.
    if (host.size() <= 253 && Matches(host, "[A-Za-z0-9._:][A-Za-z0-9._:-]*"))
        return {};
    return QStringLiteral("IP address may hold only letters, digits and . - _ : !");
}

QString CheckScriptPort(const QString &port)
{
    // Five digits at most keep toInt far from overflow; the range then refuses "0" and "65536".
    // Leading zeros pass.
    if (Matches(port, "[0-9]{1,5}") && port.toInt() >= 1 && port.toInt() <= 65535)
        return {};
    return QStringLiteral("Port must be a number from 1 to 65535 !");
}

QString ShellQuote(const QString &text)
{
    QString quoted = text;
    // A quote cannot be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The script saves the exit status right after the here-document, before another command can
// overwrite it. The created marker is written only for status 0, the done marker in either case,
// so finishing and succeeding can be told apart.
QString CreateUserScriptText(const QString &user, const QString &markerDir)
{
    Require(CheckScriptUserName(user));
    // Directory and marker name are joined directly, so the separator has to be part of one of
    // them.
    const QString created = ShellQuote(markerDir + QLatin1String(cUserCreatedMarker));
    const QString done = ShellQuote(markerDir + QLatin1String(cScriptDoneMarker));
    const QString account = QLatin1Char('\'') + user + QStringLiteral("'@'localhost'");
    // The EOFSQL delimiter is unquoted, so the shell puts $hvkpass into the SQL but does not
    // expand the inserted text again. The sed step before it doubles backslashes and quotes: a'b\c
    // becomes a''b\\c.
    return Script({
        QStringLiteral("#!/bin/bash"),
        QString(),
        QStringLiteral("echo -e \"\\nCreating user ") + user + QStringLiteral("@localhost for HAVRIK use\\n\""),
        // Plain sh as well as bash: no "read -s". The password only ever
        // lives in this variable.
        QStringLiteral("printf 'Password for the new user: '; stty -echo 2>/dev/null; IFS= read -r hvkpass; "
                       "stty echo 2>/dev/null; echo"),
        // A quoted SQL literal for the server's default mode, where the
        // backslash escapes too.
        QStringLiteral("hvkpass=$(printf '%s' \"$hvkpass\" | sed -e 's/\\\\/\\\\\\\\/g' -e \"s/'/''/g\")"),
        QStringLiteral("sudo -p \"Give user %u password for sudo: \" mysql<<EOFSQL"),
        QString(),
        QStringLiteral("CREATE USER IF NOT EXISTS ") + account + QStringLiteral(" IDENTIFIED BY '$hvkpass';"),
        QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO ") + account + QLatin1Char(';'),
        QStringLiteral("FLUSH PRIVILEGES;"),
        QStringLiteral("EOFSQL"),
        QString(),
        QStringLiteral("status=$?"),
        QStringLiteral("[ $status -eq 0 ] && echo -e \"\\nUser creation SUCCESS !\""),
        QStringLiteral("[ $status -eq 0 ] && echo $status > ") + created,
        QStringLiteral("[ $status -ne 0 ] && echo -e \"\\nUser creation FAILED !\\n\\nCheck error !\""),
        QStringLiteral("read -p \"Press enter to continue\" hvkreply"),
        QStringLiteral("echo Done! > ") + done,
        QStringLiteral("exit $status"),
    });
}

// A failed folder creation or listing ends the script at once, while a failed dump only sets
// status to 1 and the remaining dumps still run. Of the listed names, havrik001 and havrik_common
// are kept and havrik12 is skipped with a message. With three databases the password is asked for
// five times: for the list, the joint dump and each single dump.
QString BackupScriptText(const QString &host, const QString &port, const QString &user)
{
    Require(CheckScriptHost(host));
    Require(CheckScriptPort(port));
    Require(CheckScriptUserName(user));
    const QString h = ShellQuote(host), p = ShellQuote(port), u = ShellQuote(user);
    // Every " -p" stands alone: each client asks for the password itself.
    const QString dump = QStringLiteral("mysqldump -q -h") + h + QStringLiteral(" -P") + p + QStringLiteral(" -u") + u +
                         QStringLiteral(" -p");
    // This command is only printed as a restore hint. Inside the double quotes of echo the single
    // quotes stay visible, so the shown line can be pasted as it is.
    const QString client = QStringLiteral("mysql -h") + h + QStringLiteral(" -P") + p + QStringLiteral(" -u") + u +
                           QStringLiteral(" -p");
    // The server's list of names is outside input: only the program's own
    // database names are dumped, each passed as one argument, never run as
    // shell text. The dumps go into a folder of their own that no other user
    // can have made first.
    return Script({
        QStringLiteral("#!/bin/bash"),
        QString(),
        QStringLiteral("umask 077"),
        QStringLiteral("stamp=$(date +_%Y%m%d-%H%M)"),
        QStringLiteral("echo -e \"\\nStarted$stamp\""),
        QStringLiteral("dir=$(mktemp -d) || exit 1"),
        QStringLiteral("listed=$(mysql -u") + u + QStringLiteral(" -p -B -N -h") + h + QStringLiteral(" -P") + p +
            QStringLiteral(" -e \"show databases like 'havrik%'\") || exit 1"),
        QStringLiteral("names=()"),
        QStringLiteral("own='^havrik([0-9]{3,}|_common)$'"),
        QStringLiteral("while IFS= read -r line; do"),
        QStringLiteral("  if [[ $line =~ $own ]]; then names+=(\"$line\"); elif [[ -n $line ]]; then "
                       "echo \"Skipping database $(printf '%q' \"$line\")\"; fi"),
        QStringLiteral("done <<< \"$listed\""),
        QStringLiteral("if [ ${#names[@]} -eq 0 ]; then echo \"No HAVRIK databases found\"; exit 1; fi"),
        QStringLiteral("status=0"),
        QStringLiteral("echo -e \"Creating common backup of all HAVRIK logs in database to $dir/allhavriks$stamp.sql\""),
        dump + QStringLiteral(" --databases \"${names[@]}\" > \"$dir/allhavriks$stamp.sql\" || status=1"),
        QStringLiteral("echo -e \"Creating separate backups of each HAVRIK logXXX in database to "
                       "$dir/havrikXXX$stamp.sql(s)\\n\""),
        QStringLiteral("for name in \"${names[@]}\"; do"),
        QStringLiteral("  ") + dump + QStringLiteral(" \"$name\" > \"$dir/$name$stamp.sql\" || status=1"),
        QStringLiteral("done"),
        QStringLiteral("[ $status -ne 0 ] && echo -e \"\\nSome backups FAILED !\\n\\nCheck error !\""),
        QStringLiteral("echo -e \"\\nDone!\\nCopy backup files from $dir to your safe place.\\nThey may be erased "
                       "there at next Linux start\\n\\n\""),
        QStringLiteral("echo \"To restore all HAVRIK logs use command:\""),
        QStringLiteral("echo -e \"") + client + QStringLiteral(" < $dir/allhavriks$stamp.sql\\n\\n\""),
        QStringLiteral("echo \"To restore single a log use command:\""),
        QStringLiteral("echo \"") + client + QStringLiteral(" havrik001 < $dir/havrik001$stamp.sql\""),
        QStringLiteral("echo -e \"\\nBe sure that both log numbers used in line are equal\""),
        QStringLiteral("exit $status"),
    });
}
