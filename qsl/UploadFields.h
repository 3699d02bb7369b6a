#pragma once
// Column values of the upload module's queries; a missing column or NULL
// reads as empty or the fallback.
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"

#include <QString>

inline QString UploadText(const TSQLQuery &q, const char *name)
{
    TField *f = q.FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsString() : QString();
}

inline double UploadNumber(const TSQLQuery &q, const char *name)
{
    TField *f = q.FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

inline int UploadInt(const TSQLQuery &q, const char *name, int fallback)
{
    TField *f = q.FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsInteger() : fallback;
}
