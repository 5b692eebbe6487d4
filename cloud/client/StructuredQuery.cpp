/*
 * Builds the JSON body of a structured Firestore query together with a short readable text
 * describing it. Filter factories turn a field path, an operator and a typed value into one
 * condition, and a query object collects selection, collection, filter, ordering, cursors and
 * limits through chained setters. Each setter stores its part ready-made and returns the same
 * shared object, and AsJSON assembles the parts that were set. The readable text grows in call
 * order, so the collection has to be named before the parts that append to it.
 */
#include "cloud/client/StructuredQuery.h"

#include <QLocale>

namespace {

struct TEnumText {
    const char *JSON;
    const char *Info;  // UTF-8
};

// Indexed by the numeric value of TWhereOperator, so the rows must stay in the order of that
// enumeration. A row inserted or moved on one side alone would send a different operator without
// any error.
const TEnumText WhereTexts[] = {
    {"OPERATOR_UNSPECIFIED", "?"},
    {"LESS_THAN", "<"},
    {"LESS_THAN_OR_EQUAL", "\u2264"},
    {"GREATER_THAN", ">"},
    {"GREATER_THAN_OR_EQUAL", "\u2265"},
    {"EQUAL", "="},
    {"NOT_EQUAL", "\u2260"},
    {"ARRAY_CONTAINS", "\u2208"},
    {"IN", "\u220B"},
    {"ARRAY_CONTAINS_ANY", "\u2258"},
    {"NOT_IN", "\u220C"},
};
const TEnumText CompositeTexts[] = {{"OPERATOR_UNSPECIFIED", "?"}, {"AND", "+"}};
const TEnumText OrderTexts[] = {{"DIRECTION_UNSPECIFIED", "?"}, {"ASCENDING", "ASC"}, {"DESCENDING", "DESC"}};

// N is deduced from the table itself, so the bounds check follows when a row is added. A value
// outside the table throws std::out_of_range instead of reading past its end.
template <std::size_t N>
const TEnumText &TextOf(const TEnumText (&table)[N], int value)
{
    if (value < 0 || value >= int(N))
        throw std::out_of_range("enumeration value out of range");
    return table[value];
}

// The JSON values take std::string; toStdString encodes as UTF-8, so non-ASCII field names and
// values survive.
std::string S(const QString &s) { return s.toStdString(); }

// Date and time in the user's locale: the short date with a four-digit year and the time with
// seconds; the time is left out at midnight.
QString LocaleDateTimeText(const QDateTime &value)
{
    const QLocale locale;
    // Converted before the midnight test below, so it is midnight in the user's zone, not in UTC,
    // that drops the time.
    const QDateTime local = value.toLocalTime();
    QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    // Only a two-digit year is widened: "dd.MM.yy" becomes "dd.MM.yyyy". Without the check, a
    // "yyyy" already there would be doubled to eight letters.
    if (!dateFormat.contains(QStringLiteral("yyyy")))
        dateFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    QString text = locale.toString(local.date(), dateFormat);
    if (local.time() != QTime(0, 0)) {
        // The long format is taken for its seconds; it also carries the time zone as "t", which is
        // removed. "HH:mm:ss t" ends as "HH:mm:ss" once trimmed.
        QString timeFormat = locale.timeFormat(QLocale::LongFormat);
        timeFormat.remove(QLatin1Char('t'));
        text += QLatin1Char(' ') + locale.toString(local.time(), timeFormat.trimmed());
    }
    return text;
}

} // namespace

QString WhereOperatorJSON(TWhereOperator Op) { return QLatin1String(TextOf(WhereTexts, Op).JSON); }
// The symbols lie outside ASCII and need fromUtf8; the JSON names are plain ASCII, for which
// Latin-1 is enough.
QString WhereOperatorInfo(TWhereOperator Op) { return QString::fromUtf8(TextOf(WhereTexts, Op).Info); }
QString CompostiteOperationJSON(TCompostiteOperation Op) { return QLatin1String(TextOf(CompositeTexts, Op).JSON); }
QString CompostiteOperationInfo(TCompostiteOperation Op) { return QString::fromUtf8(TextOf(CompositeTexts, Op).Info); }
QString OrderDirectionJSON(TOrderDirection Direction) { return QLatin1String(TextOf(OrderTexts, Direction).JSON); }
QString OrderDirectionInfo(TOrderDirection Direction) { return QString::fromUtf8(TextOf(OrderTexts, Direction).Info); }

// ---------------------------------------------------------------- filters

TQueryFilter::TQueryFilter(const QString &Where, const QString &Value, TWhereOperator Op)
    : fInfo(Where + WhereOperatorInfo(Op) + Value), fFilter(TJSON::object())
{
}

std::shared_ptr<TQueryFilter> TQueryFilter::Create(const QString &Where, const QString &Value, TWhereOperator Op)
{
    return std::make_shared<TQueryFilter>(Where, Value, Op);
}

// All typed factories end here. Value is what the service receives, Info only what the reader
// sees: path "age", the GREATER_THAN_OR_EQUAL row and 18 give the text "age≥18" and an object with
// "field", "op" and "value".
IQueryFilterPtr TQueryFilter::FieldFilter(const QString &WhereFieldPath, TWhereOperator WhereOperator,
                                          const TJSON &Value, const QString &Info)
{
    auto filter = Create(WhereFieldPath, Info, WhereOperator);
    filter->AddPair(QStringLiteral("field"), TJSON{{"fieldPath", S(WhereFieldPath)}});
    filter->AddPair(QStringLiteral("op"), WhereOperatorJSON(WhereOperator));
    filter->AddPair(QStringLiteral("value"), Value);
    return filter;
}

IQueryFilterPtr TQueryFilter::IntegerFieldFilter(const QString &WhereFieldPath, TWhereOperator WhereOperator,
                                                 qint64 WhereValue)
{
    const QString text = QString::number(WhereValue);
    // The integer travels as a JSON string, as Firestore encodes 64-bit values, so numbers beyond
    // 2^53 lose no digits: 42 becomes {"integerValue": "42"}.
    return FieldFilter(WhereFieldPath, WhereOperator, TJSON{{"integerValue", S(text)}}, text);
}

IQueryFilterPtr TQueryFilter::DoubleFieldFilter(const QString &WhereFieldPath, TWhereOperator WhereOperator,
                                                double WhereValue)
{
    QLocale locale;
    // Affects the readable text only. With a German locale 1234.5 reads "1234,5" rather than
    // "1.234,5", while the request gets "1234.5" from QString::number, which ignores the locale.
    // FloatingPointShortest gives the fewest digits that read back as the same double.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return FieldFilter(WhereFieldPath, WhereOperator,
                       TJSON{{"doubleValue", S(QString::number(WhereValue, 'g', QLocale::FloatingPointShortest))}},
                       locale.toString(WhereValue, 'g', QLocale::FloatingPointShortest));
}

IQueryFilterPtr TQueryFilter::StringFieldFilter(const QString &WhereFieldPath, TWhereOperator WhereOperator,
                                                const QString &WhereValue)
{
    return FieldFilter(WhereFieldPath, WhereOperator, TJSON{{"stringValue", S(WhereValue)}}, WhereValue);
}

IQueryFilterPtr TQueryFilter::BooleanFieldFilter(const QString &WhereFieldPath, TWhereOperator WhereOperator,
                                                 bool WhereValue)
{
    return FieldFilter(WhereFieldPath, WhereOperator, TJSON{{"booleanValue", WhereValue}},
                       WhereValue ? QStringLiteral("-1") : QStringLiteral("0"));
}

IQueryFilterPtr TQueryFilter::TimestampFieldFilter(const QString &WhereFieldPath, TWhereOperator WhereOperator,
                                                   const QDateTime &WhereValue)
{
    return FieldFilter(WhereFieldPath, WhereOperator,
                       TJSON{{"timestampValue", S(TFirebaseHelpers::CodeRFC3339DateTime(WhereValue))}},
                       LocaleDateTimeText(WhereValue));
}

// A key added twice keeps the last value.
void TQueryFilter::AddPair(const QString &Str, const TJSON &Val) { fFilter[S(Str)] = Val; }
void TQueryFilter::AddPair(const QString &Str, const QString &Val) { fFilter[S(Str)] = S(Val); }
TJSON TQueryFilter::AsJSON() const { return fFilter; }
QString TQueryFilter::GetInfo() const { return fInfo; }

// ---------------------------------------------------------------- queries

std::shared_ptr<TStructuredQuery> TStructuredQuery::Create() { return std::make_shared<TStructuredQuery>(); }

// The setters call shared_from_this, so a query must be owned by a shared_ptr before the first one
// runs; Create guarantees that, and the returned pointer keeps the object alive.
IStructuredQueryPtr TStructuredQuery::CreateForCollection(const QString &CollectionId, bool IncludesDescendants)
{
    return Create()->Collection(CollectionId, IncludesDescendants);
}

IStructuredQueryPtr TStructuredQuery::CreateForSelect(const QStringList &FieldRefs)
{
    return Create()->Select(FieldRefs);
}

// Replaces an earlier selection. An empty list still counts as set and sends an empty "fields"
// array.
IStructuredQueryPtr TStructuredQuery::Select(const QStringList &FieldRefs)
{
    TJSON fields = TJSON::array();
    for (const QString &ref : FieldRefs)
        fields.push_back(TJSON{{"fieldPath", S(ref)}});
    fSelect = TJSON{{"fields", fields}};
    return shared_from_this();
}

IStructuredQueryPtr TStructuredQuery::Collection(const QString &CollectionId, bool IncludesDescendants)
{
    TJSON selector = TJSON::object();
    // An empty id leaves the key out, so the selector is not restricted to collections of one
    // name.
    if (!CollectionId.isEmpty())
        selector["collectionId"] = S(CollectionId);
    selector["allDescendants"] = IncludesDescendants;
    fColSelector = selector;
    // Assigns where the other setters append: text gathered before this call is lost, though the
    // parts already stored stay in the query.
    fInfo = CollectionId;
    return shared_from_this();
}

// The query holds one filter, and a later call, composite or not, replaces it. Conditions that
// must apply together go into one composite. Filter must not be null.
IStructuredQueryPtr TStructuredQuery::QueryForFieldFilter(const IQueryFilterPtr &Filter)
{
    fFilter = TJSON{{"fieldFilter", Filter->AsJSON()}};
    fInfo += QLatin1Char('{') + Filter->GetInfo() + QLatin1Char('}');
    return shared_from_this();
}

IStructuredQueryPtr TStructuredQuery::QueryForCompositeFilter(TCompostiteOperation CompostiteOperation,
                                                              const std::vector<IQueryFilterPtr> &Filters)
{
    TJSON filters = TJSON::array();
    QStringList infos;
    for (const IQueryFilterPtr &f : Filters) {
        // Each element is wrapped as a field filter, so composites cannot be nested. Infos "a>1"
        // and "b=2" joined by AND read "{a>1+b=2}".
        filters.push_back(TJSON{{"fieldFilter", f->AsJSON()}});
        infos << f->GetInfo();
    }
    fFilter = TJSON{{"compositeFilter", TJSON{{"op", S(CompostiteOperationJSON(CompostiteOperation))}, {"filters", filters}}}};
    fInfo += QLatin1Char('{') + infos.join(CompostiteOperationInfo(CompostiteOperation)) + QLatin1Char('}');
    return shared_from_this();
}

IStructuredQueryPtr TStructuredQuery::OrderBy(const QString &FieldRef, TOrderDirection Direction)
{
    // Created on first use, then extended: the order of the calls is the sort priority, the first
    // field being the primary one.
    if (!fOrder)
        fOrder = TJSON::array();
    fOrder->push_back(TJSON{{"field", TJSON{{"fieldPath", S(FieldRef)}}}, {"direction", S(OrderDirectionJSON(Direction))}});
    fInfo += QStringLiteral("[OrderBy:") + FieldRef + QLatin1Char(' ') + OrderDirectionInfo(Direction) + QLatin1Char(']');
    return shared_from_this();
}

// Takes every field of the document in its index order. Firestore matches cursor values to the
// "orderBy" entries by position, so the document's fields must follow the same order as the
// OrderBy calls.
TJSON TStructuredQuery::Cursor(const IFirestoreDocumentPtr &Cursor, bool Before)
{
    TJSON values = TJSON::array();
    for (int i = 0; i < Cursor->CountFields(); ++i)
        values.push_back(Cursor->FieldValue(i));
    return TJSON{{"values", values}, {"before", Before}};
}

IStructuredQueryPtr TStructuredQuery::StartAt(const IFirestoreDocumentPtr &Cursor, bool Before)
{
    // Qualified because the parameter Cursor hides the static function of the same name.
    fStartAt = TStructuredQuery::Cursor(Cursor, Before);
    fInfo += QStringLiteral(" startAt");
    return shared_from_this();
}

IStructuredQueryPtr TStructuredQuery::EndAt(const IFirestoreDocumentPtr &Cursor, bool Before)
{
    fEndAt = TStructuredQuery::Cursor(Cursor, Before);
    fInfo += QStringLiteral(" endAt");
    return shared_from_this();
}

IStructuredQueryPtr TStructuredQuery::Limit(int limit)
{
    fLimit = limit;
    fInfo += QStringLiteral(" limit: ") + QString::number(limit);
    return shared_from_this();
}

IStructuredQueryPtr TStructuredQuery::Offset(int offset)
{
    fOffset = offset;
    fInfo += QStringLiteral(" offset: ") + QString::number(offset);
    return shared_from_this();
}

TJSON TStructuredQuery::AsJSON() const
{
    // Built from copies of the parts, so the query can be sent again (a listener re-subscribes it).
    TJSON query = TJSON::object();
    if (fSelect)
        query["select"] = *fSelect;
    // "from" is a list in the request, hence the explicit array around the single selector.
    if (fColSelector)
        query["from"] = TJSON::array({*fColSelector});
    if (fFilter)
        query["where"] = *fFilter;
    if (fOrder)
        query["orderBy"] = *fOrder;
    if (fStartAt)
        query["startAt"] = *fStartAt;
    if (fEndAt)
        query["endAt"] = *fEndAt;
    // Zero or less means not set: Offset(0) and Limit(0) add no key, so Limit(0) asks for an
    // unlimited result, not an empty one.
    if (fOffset > 0)
        query["offset"] = fOffset;
    if (fLimit > 0)
        query["limit"] = fLimit;
    return TJSON{{"structuredQuery", query}};
}

QString TStructuredQuery::GetInfo() const { return fInfo; }
// These report whether a part was ever set, even with an empty list; no setter clears a part
// again.
bool TStructuredQuery::HasSelect() const { return fSelect.has_value(); }
bool TStructuredQuery::HasColSelector() const { return fColSelector.has_value(); }
bool TStructuredQuery::HasFilter() const { return fFilter.has_value(); }
bool TStructuredQuery::HasOrder() const { return fOrder.has_value(); }
bool TStructuredQuery::HasStartAt() const { return fStartAt.has_value(); }
bool TStructuredQuery::HasEndAt() const { return fEndAt.has_value(); }
