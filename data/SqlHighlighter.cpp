#include "data/SqlHighlighter.h"

namespace {
// The first line of a document sees -1 as its previous state, which is not bsInComment and so
// counts as normal.
enum TBlockState { bsNormal = 0, bsInComment = 1 };
}

TSqlHighlighter::TSqlHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
{
    static const char *const words[] = {
        "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "NULL", "IS", "IN", "LIKE", "BETWEEN", "ORDER", "GROUP",
        "BY", "HAVING", "LIMIT", "OFFSET", "ASC", "DESC", "DISTINCT", "AS", "ON", "JOIN", "LEFT", "RIGHT", "INNER",
        "OUTER", "CROSS", "UNION", "ALL", "INSERT", "INTO", "VALUES", "UPDATE", "SET", "DELETE", "CREATE", "DROP",
        "ALTER", "TABLE", "VIEW", "INDEX", "TRIGGER", "PRIMARY", "KEY", "FOREIGN", "REFERENCES", "DEFAULT",
        "UNIQUE", "CASE", "WHEN", "THEN", "ELSE", "END", "EXISTS", "WITH", "SHOW", "DESCRIBE", "EXPLAIN",
        "PRAGMA", "BEGIN", "COMMIT", "ROLLBACK", "COUNT", "SUM", "MIN", "MAX", "AVG", "IF", "REPLACE"};
    QStringList list;
    for (const char *w : words)
        list << QString::fromLatin1(w);
    // The \b on both sides keeps parts of longer names plain: ORDERS and order_id do not match
    // ORDER.
    FKeywords = QRegularExpression(QStringLiteral("\\b(") + list.join(QLatin1Char('|')) + QStringLiteral(")\\b"),
                                   QRegularExpression::CaseInsensitiveOption);
    // "12.50" is one match, and the digit in "t1" is none, because no word boundary lies between
    // the letter and the digit.
    FNumber = QRegularExpression(QStringLiteral("\\b\\d+(\\.\\d+)?\\b"));
    FKeywordFormat.setForeground(Qt::darkBlue);
    FKeywordFormat.setFontWeight(QFont::Bold);
    FStringFormat.setForeground(Qt::darkRed);
    FNumberFormat.setForeground(Qt::darkMagenta);
    FCommentFormat.setForeground(Qt::darkGreen);
    FCommentFormat.setFontItalic(true);
}

void TSqlHighlighter::highlightBlock(const QString &text)
{
    for (auto it = FKeywords.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), FKeywordFormat);
    }
    for (auto it = FNumber.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), FNumberFormat);
    }
    // Texts and comments last, left to right, so that each hides what the
    // earlier rules coloured inside it.
    setCurrentBlockState(bsNormal);
    int i = 0;
    if (previousBlockState() == bsInComment) {
        const int end = int(text.indexOf(QLatin1String("*/")));
        if (end < 0) {
            setFormat(0, int(text.size()), FCommentFormat);
            setCurrentBlockState(bsInComment);
            return;
        }
        setFormat(0, end + 2, FCommentFormat);
        i = end + 2;
    }
    const int n = int(text.size());
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            int j = i + 1;
            while (j < n) {
                if (text.at(j) == c) {
                    if (j + 1 < n && text.at(j + 1) == c) { // doubled quote
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // For 'it''s' the doubled quote at 3 and 4 is skipped, the closing one is found at 6
            // and end is 7. An unclosed text is coloured to the line end and does not continue on
            // the next line.
            const int end = j < n ? j + 1 : n;
            setFormat(i, end - i, FStringFormat);
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
            // Reached only outside quoted texts, since the branch above jumps past them, so "--"
            // inside a string starts no comment.
            setFormat(i, n - i, FCommentFormat);
            return;
        } else if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
            const int end = int(text.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0) {
                setFormat(i, n - i, FCommentFormat);
                setCurrentBlockState(bsInComment);
                return;
            }
            setFormat(i, end + 2 - i, FCommentFormat);
            i = end + 2;
        } else {
            ++i;
        }
    }
}
