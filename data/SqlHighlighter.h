#pragma once
// Colours SQL in the console's editor: key words, quoted texts, numbers and
// both kinds of comments ("--" to the line end, "/* ... */" over lines).
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class TSqlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit TSqlHighlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;

private:
    QRegularExpression FKeywords;
    QRegularExpression FNumber;
    QTextCharFormat FKeywordFormat;
    QTextCharFormat FStringFormat;
    QTextCharFormat FNumberFormat;
    QTextCharFormat FCommentFormat;
};
