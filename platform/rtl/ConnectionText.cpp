// ConnectionText.cpp - masking of passwords in connection strings.
#include "ConnectionText.h"

#include <QRegularExpression>

QString MaskConnectionString(const QString& ConnectionString) {
    static const QRegularExpression Pwd(
        QStringLiteral("(\\b(?:PWD|password)\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}?|'(?:[^'\\\\]|\\\\.)*'?|[^;\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression UriPwd(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://[^:/@]*:)[^@/]*@"));
    QString R = ConnectionString;
    R.replace(Pwd, QStringLiteral("\\1***"));
    R.replace(UriPwd, QStringLiteral("\\1***@"));
    return R;
}
