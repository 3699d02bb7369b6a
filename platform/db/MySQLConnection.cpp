/*
 * Runs SQL on a MySQL or MariaDB server as plain text: parameters are written into the statement
 * as literals, and result values arrive as text that is converted by column type. PrepareStatement
 * stores the SQL; Execute fills in the literals, sends the text through Query and, when rows come
 * back, has DescribeColumns record the types and flags that Fetch relies on. Cursors share one
 * handle, so a streamed result must be read to its end or freed before the next statement. Server
 * errors are raised as EDatabaseError.
 */
#include "platform/db/MySQLConnection.h"

#include "platform/db/DatabaseError.h"

#include <errmsg.h>
#include <mysql.h>
#include <cmath>
#include <mutex>

namespace {
void InitLibrary()
{
    // Must run once before connections are made on several threads.
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// The type chosen here decides how Fetch converts a column. Character set 63 marks binary data,
// which separates ftBlob from ftMemo and ftBytes from ftString.
TFieldType MySqlFieldType(const MYSQL_FIELD &f)
{
    const bool binary = f.charsetnr == 63;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_YEAR:
        return TFieldType::ftSmallint;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
        return (f.flags & AUTO_INCREMENT_FLAG) ? TFieldType::ftAutoInc : TFieldType::ftInteger;
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_BIT:
        return TFieldType::ftLargeint;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return TFieldType::ftFloat;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return TFieldType::ftFMTBcd;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return TFieldType::ftDate;
    case MYSQL_TYPE_TIME:
        return TFieldType::ftTime;
    case MYSQL_TYPE_DATETIME:
        return TFieldType::ftDateTime;
    case MYSQL_TYPE_TIMESTAMP:
        return TFieldType::ftTimeStamp;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_JSON:
        return binary ? TFieldType::ftBlob : TFieldType::ftMemo;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
        return binary ? TFieldType::ftBytes : TFieldType::ftString;
    default:
        return TFieldType::ftString;
    }
}
} // namespace

TMySQLConnection::TMySQLConnection(QObject *owner) : TSQLConnection(owner)
{
    SetCharSet(QStringLiteral("utf8mb4"));
}

TMySQLConnection::~TMySQLConnection()
{
    // Disconnecting has to happen here: once the base destructor runs, this class's
    // DoInternalDisconnect can no longer be reached. Exceptions stop here because one that leaves
    // a destructor ends the program.
    try {
        Disconnect();
    } catch (...) {
    }
}

void TMySQLConnection::RaiseLastError() const
{
    if (!FHandle)
        throw EDatabaseError(QStringLiteral("Database not connected"));
    throw EDatabaseError(static_cast<int>(mysql_errno(FHandle)), QString::fromUtf8(mysql_error(FHandle)),
                         QString::fromLatin1(mysql_sqlstate(FHandle)));
}

QString TMySQLConnection::ServerInfo() const
{
    return FHandle ? QString::fromUtf8(mysql_get_server_info(FHandle)) : QString();
}

void TMySQLConnection::DoInternalConnect()
{
    InitLibrary();
    MYSQL *m = mysql_init(nullptr);
    if (!m)
        throw EDatabaseError(QStringLiteral("Out of memory while connecting to the database server"));
    // A missing or non-numeric option gives the default: ConnectTimeout=abc yields 15.
    auto uintParam = [this](const char *name, unsigned int def) {
        bool ok = false;
        const unsigned int v = ParamValue(QLatin1String(name)).toUInt(&ok);
        return ok ? v : def;
    };
    auto flagParam = [this](const char *name) {
        const QString v = ParamValue(QLatin1String(name));
        return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    };
    const QByteArray charset = CharSet().isEmpty() ? QByteArray("utf8mb4") : CharSet().toUtf8();
    mysql_options(m, MYSQL_SET_CHARSET_NAME, charset.constData());
    const unsigned int connectTimeout = uintParam("ConnectTimeout", 15);
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    if (const unsigned int t = uintParam("ReadTimeout", 0))
        mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &t);
    if (const unsigned int t = uintParam("WriteTimeout", 0))
        mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &t);
    // The server must never be able to read files of this computer.
    const unsigned int noLocalInfile = 0;
    mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &noLocalInfile);
    // A silent reconnect would bring back a session without the SQL mode
    // that quoting relies on: reconnection is the program's own job.
    const my_bool no = 0;
    mysql_options(m, MYSQL_OPT_RECONNECT, &no);
    const my_bool yes = 1;
    if (flagParam("MYSQL_OPT_SSL_ENFORCE"))
        mysql_options(m, MYSQL_OPT_SSL_ENFORCE, &yes);
    if (flagParam("MYSQL_OPT_SSL_VERIFY_SERVER_CERT"))
        mysql_options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &yes);
    const QByteArray ca = ParamValue(QStringLiteral("MYSQL_OPT_SSL_CA")).toUtf8();
    if (!ca.isEmpty())
        mysql_options(m, MYSQL_OPT_SSL_CA, ca.constData());
    const QByteArray pluginDir = ParamValue(QStringLiteral("MYSQL_PLUGIN_DIR")).toUtf8();
    if (!pluginDir.isEmpty())
        mysql_options(m, MYSQL_PLUGIN_DIR, pluginDir.constData());

    // These byte arrays must outlive the connect call, which gets bare pointers into them. Empty
    // host, database and socket names are passed as null, which the library takes as not
    // specified.
    const QByteArray host = HostName().toUtf8();
    const QByteArray user = UserName().toUtf8();
    const QByteArray pass = Password().toUtf8();
    const QByteArray db = DatabaseName().toUtf8();
    const QByteArray socket = ParamValue(QStringLiteral("UnixSocket")).toUtf8();
    const unsigned int port = uintParam("Port", 0);
    // Found rows, not changed rows: an UPDATE that matches a row reports it
    // even when the values were the same, as SQLite does.
    if (!mysql_real_connect(m, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                            pass.constData(), db.isEmpty() ? nullptr : db.constData(), port,
                            socket.isEmpty() ? nullptr : socket.constData(), CLIENT_FOUND_ROWS)) {
        // The error text belongs to the handle, so it is copied before mysql_close frees it.
        const EDatabaseError e(static_cast<int>(mysql_errno(m)), QString::fromUtf8(mysql_error(m)),
                               QString::fromLatin1(mysql_sqlstate(m)));
        mysql_close(m);
        throw e;
    }
    // Set after success, so a failed connect leaves FHandle null.
    FHandle = m;
    MY_CHARSET_INFO cs;
    mysql_get_character_set_info(FHandle, &cs);
    FMaxBytesPerChar = cs.mbmaxlen > 0 ? cs.mbmaxlen : 1;
}

void TMySQLConnection::DoInternalDisconnect()
{
    if (FHandle)
        mysql_close(FHandle);
    FHandle = nullptr;
}

bool TMySQLConnection::IsConnectionLostCode(int code)
{
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == 2055;
}

bool TMySQLConnection::IsConnectionLost(const EDatabaseError &e) const
{
    return IsConnectionLostCode(e.ErrorCode());
}

// With the AfterQuerySent hook set, sending and reading the answer are separate steps so that the
// hook can run between them; otherwise mysql_real_query does both. Either way the caller still has
// to collect the result set, if there is one.
void TMySQLConnection::Query(const QByteArray &sql)
{
    if (!AfterQuerySent) {
        if (mysql_real_query(FHandle, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
            RaiseLastError();
        return;
    }
    if (mysql_send_query(FHandle, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        RaiseLastError();
    AfterQuerySent(sql);
    if (mysql_read_query_result(FHandle) != 0)
        RaiseLastError();
}

void TMySQLConnection::ExecuteRaw(const QString &sql)
{
    CheckConnected();
    Query(sql.toUtf8());
    // A result set must be collected even when nobody wants the rows, for example from a SELECT
    // run directly; left pending, it makes the next command fail as out of sync.
    if (mysql_field_count(FHandle) > 0) {
        MYSQL_RES *res = mysql_store_result(FHandle);
        if (!res)
            RaiseLastError();
        mysql_free_result(res);
    }
}

void TMySQLConnection::StartTransaction(TSQLTransaction *)
{
    ExecuteRaw(QStringLiteral("START TRANSACTION"));
}

QString TMySQLConnection::QuoteString(const QString &s) const
{
    CheckConnected();
    const QByteArray from = s.toUtf8();
    // In the worst case every byte needs an escape, plus one byte for the closing zero. The 4
    // bytes of it's get a buffer of 9 and come back as 5, to which the text is cut.
    QByteArray to(from.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long n = mysql_real_escape_string(FHandle, to.data(), from.constData(),
                                                     static_cast<unsigned long>(from.size()));
    to.truncate(static_cast<qsizetype>(n));
    return QLatin1Char('\'') + QString::fromUtf8(to) + QLatin1Char('\'');
}

// Chooses the literal by the type held in the value, not by the declared DataType: a boolean
// parameter holds 1 or 0 and goes out as that number, although its AsString would say True or
// False. Dates and date-times take the default branch and become quoted text.
QString TMySQLConnection::ParamLiteral(const TParam *p) const
{
    const QVariant &v = p->Value();
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        return QString::number(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        return std::isfinite(d) ? FormatFloatC(d) : QStringLiteral("NULL");
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return b.isEmpty() ? QStringLiteral("''") : QStringLiteral("X'") + QString::fromLatin1(b.toHex()) + QLatin1Char('\'');
    }
    default:
        return QuoteString(p->AsString());
    }
}

std::unique_ptr<TDbCursor> TMySQLConnection::AllocateCursor()
{
    return std::make_unique<TMySQLCursor>();
}

// Nothing is sent to the server yet, so a mistake in the SQL shows up at Execute.
void TMySQLConnection::PrepareStatement(TDbCursor *cursor, TSQLTransaction *, const QString &sql, TParams *)
{
    CheckConnected();
    cursor->SqlText = sql;
    cursor->Prepared = true;
}

void TMySQLConnection::UnprepareStatement(TDbCursor *cursor)
{
    FreeFieldBuffers(cursor);
    cursor->Prepared = false;
}

void TMySQLConnection::DescribeColumns(TMySQLCursor *c)
{
    c->FieldDefs.clear();
    c->Flags.clear();
    const unsigned int n = mysql_num_fields(c->Result);
    const MYSQL_FIELD *fields = mysql_fetch_fields(c->Result);
    for (unsigned int i = 0; i < n; ++i) {
        TFieldDef def;
        def.Name = QString::fromUtf8(fields[i].name);
        def.DataType = MySqlFieldType(fields[i]);
        // The server gives text widths in bytes: a VARCHAR(50) in a character set of up to 4 bytes
        // per character reports 200, and 200 / 4 gives the declared 50. Exact decimals keep their
        // number of decimal places as the size instead.
        if (def.DataType == TFieldType::ftString)
            def.Size = static_cast<int>(fields[i].length / FMaxBytesPerChar);
        else if (def.DataType == TFieldType::ftBytes)
            def.Size = static_cast<int>(fields[i].length);
        else if (def.DataType == TFieldType::ftFMTBcd)
            def.Size = static_cast<int>(fields[i].decimals);
        c->FieldDefs.push_back(def);
        c->Flags.push_back(fields[i].flags);
    }
}

void TMySQLConnection::Execute(TDbCursor *cursor, TSQLTransaction *, TParams *params)
{
    CheckConnected();
    auto *c = static_cast<TMySQLCursor *>(cursor);
    // An earlier result is released first, because unread streamed rows would block the new
    // statement.
    FreeFieldBuffers(c);
    c->RowsAffected = -1;
    c->InsertId = 0;
    // A copy is filled in, so SqlText keeps its question marks and the cursor can be executed
    // again with other values.
    QString text = c->SqlText;
    // Parameters go in as literals, last first so earlier offsets stay valid.
    for (qsizetype i = c->ParamPositions.size() - 1; i >= 0; --i) {
        const TParam *p = params ? params->FindParam(c->ParamNames[i]) : nullptr;
        if (!p)
            throw EDatabaseError(QStringLiteral("Parameter \"%1\" not found").arg(c->ParamNames[i]));
        // With positions 2 and 10, a=? AND b=? becomes first a=? AND b='x', then a=7 AND b='x'. A
        // question mark inside an inserted value is not taken for a parameter, because the text is
        // not searched again.
        text.replace(c->ParamPositions[i], 1, ParamLiteral(p));
    }
    Query(text.toUtf8());
    // No columns means the statement returned no result set. The counts must be read now, before
    // another statement on this handle replaces them.
    if (mysql_field_count(FHandle) == 0) {
        c->HasResultSet = false;
        c->FieldDefs.clear();
        c->RowsAffected = static_cast<qint64>(mysql_affected_rows(FHandle));
        c->InsertId = static_cast<qint64>(mysql_insert_id(FHandle));
        return;
    }
    // A forward-only read streams rows; the connection is busy until they are read.
    c->Result = c->ForwardOnly ? mysql_use_result(FHandle) : mysql_store_result(FHandle);
    if (!c->Result)
        RaiseLastError();
    c->HasResultSet = true;
    DescribeColumns(c);
}

bool TMySQLConnection::Fetch(TDbCursor *cursor, TRow &row)
{
    auto *c = static_cast<TMySQLCursor *>(cursor);
    if (!c->Result)
        return false;
    MYSQL_ROW r = mysql_fetch_row(c->Result);
    if (!r) {
        // A null row means either the end or, with streamed rows, a failure on the way; the error
        // number tells them apart.
        const bool failed = mysql_errno(FHandle) != 0;
        if (failed) {
            const EDatabaseError e(static_cast<int>(mysql_errno(FHandle)), QString::fromUtf8(mysql_error(FHandle)),
                                   QString::fromLatin1(mysql_sqlstate(FHandle)));
            FreeFieldBuffers(c);
            throw e;
        }
        FreeFieldBuffers(c);
        return false;
    }
    const unsigned long *lengths = mysql_fetch_lengths(c->Result);
    const size_t n = c->FieldDefs.size();
    row.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // A null pointer is SQL NULL; an empty string has a pointer and length 0 and stays a
        // value.
        if (!r[i]) {
            row[i] = QVariant();
            continue;
        }
        const QByteArray raw(r[i], static_cast<qsizetype>(lengths[i]));
        const TFieldType t = c->FieldDefs[i].DataType;
        bool ok = false;
        // An unsigned BIGINT can reach 18446744073709551615, beyond qint64, so it falls through to
        // the last branch and stays text. Exact decimals do as well, so 14.0250 keeps its digits.
        // Numbers that fail to parse are also kept as text.
        if (IsIntegerFieldType(t) && !(c->Flags[i] & UNSIGNED_FLAG && t == TFieldType::ftLargeint)) {
            const qint64 v = raw.toLongLong(&ok);
            row[i] = ok ? QVariant(v) : QVariant(QString::fromLatin1(raw));
        } else if (t == TFieldType::ftFloat) {
            const double v = raw.toDouble(&ok);
            row[i] = ok ? QVariant(v) : QVariant(QString::fromLatin1(raw));
        } else if (t == TFieldType::ftBlob || t == TFieldType::ftBytes) {
            row[i] = QVariant(raw);
        } else {
            row[i] = QVariant(QString::fromUtf8(raw));
        }
    }
    return true;
}

// Can be called repeatedly, as Result is reset to null. For a streamed result, mysql_free_result
// first reads the rows still to come, which frees the connection for the next statement.
void TMySQLConnection::FreeFieldBuffers(TDbCursor *cursor)
{
    auto *c = static_cast<TMySQLCursor *>(cursor);
    if (c->Result) {
        mysql_free_result(c->Result);
        c->Result = nullptr;
    }
}
