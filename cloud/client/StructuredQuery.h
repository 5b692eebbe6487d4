/*
 * Declares the concrete filter and query classes behind the IQueryFilter and IStructuredQuery
 * interfaces. A caller makes a filter with one of the typed field filter functions, starts a query
 * with a static Create function and passes the filter to it. The building methods each return a
 * query pointer, so calls can be chained, while AsJSON and GetInfo are const and read what was
 * gathered. The parts of a query are held in separate optional members until the JSON is asked
 * for.
 */
#pragma once
// Structured queries of Firestore and their field filters, built step by step; each keeps a
// short readable description for request ids and logs.
#include "cloud/client/FirestoreInterfaces.h"

#include <memory>
#include <optional>

// The JSON texts and the description texts of the query enumerations.
QString WhereOperatorJSON(TWhereOperator Op);
QString WhereOperatorInfo(TWhereOperator Op);
QString CompostiteOperationJSON(TCompostiteOperation Op);
QString CompostiteOperationInfo(TCompostiteOperation Op);
QString OrderDirectionJSON(TOrderDirection Direction);
QString OrderDirectionInfo(TOrderDirection Direction);

class TQueryFilter : public IQueryFilter {
public:
    // An empty filter object described by Where, the operator's description and Value.
    TQueryFilter(const QString &Where, const QString &Value, TWhereOperator Op);
    static std::shared_ptr<TQueryFilter> Create(const QString &Where, const QString &Value, TWhereOperator Op);

    // {"field": {"fieldPath": path}, "op": operator, "value": value object}.
    static IQueryFilterPtr IntegerFieldFilter(const QString &WhereFieldPath, TWhereOperator WhereOperator,
                                              qint64 WhereValue);
    static IQueryFilterPtr DoubleFieldFilter(const QString &WhereFieldPath, TWhereOperator WhereOperator,
                                             double WhereValue);
    static IQueryFilterPtr StringFieldFilter(const QString &WhereFieldPath, TWhereOperator WhereOperator,
                                             const QString &WhereValue);
    static IQueryFilterPtr BooleanFieldFilter(const QString &WhereFieldPath, TWhereOperator WhereOperator,
                                              bool WhereValue);
    // The time is sent as UTC text and described in local time.
    static IQueryFilterPtr TimestampFieldFilter(const QString &WhereFieldPath, TWhereOperator WhereOperator,
                                                const QDateTime &WhereValue);

    void AddPair(const QString &Str, const TJSON &Val) override;
    void AddPair(const QString &Str, const QString &Val) override;
    TJSON AsJSON() const override;
    QString GetInfo() const override;

private:
    // Takes the value already as JSON and its readable text apart from it, because the two can
    // differ: a time is sent as UTC but described in local time.
    static IQueryFilterPtr FieldFilter(const QString &WhereFieldPath, TWhereOperator WhereOperator,
                                       const TJSON &Value, const QString &Info);

    QString fInfo;
    TJSON fFilter;
};

// enable_shared_from_this lets a method hand out a shared pointer to the query it runs on. That
// needs an object already owned by a std::shared_ptr; on a query made on the stack
// shared_from_this throws std::bad_weak_ptr, so start from the Create functions.
class TStructuredQuery : public IStructuredQuery, public std::enable_shared_from_this<TStructuredQuery> {
public:
    TStructuredQuery() = default;
    static std::shared_ptr<TStructuredQuery> Create();
    // In this class the flag has a default here but not in Collection, so a call of Collection on
    // a TStructuredQuery must spell it out.
    static IStructuredQueryPtr CreateForCollection(const QString &CollectionId, bool IncludesDescendants = false);
    static IStructuredQueryPtr CreateForSelect(const QStringList &FieldRefs);

    IStructuredQueryPtr Select(const QStringList &FieldRefs) override;
    IStructuredQueryPtr Collection(const QString &CollectionId, bool IncludesDescendants) override;
    IStructuredQueryPtr QueryForFieldFilter(const IQueryFilterPtr &Filter) override;
    IStructuredQueryPtr QueryForCompositeFilter(TCompostiteOperation CompostiteOperation,
                                                const std::vector<IQueryFilterPtr> &Filters) override;
    IStructuredQueryPtr OrderBy(const QString &FieldRef, TOrderDirection Direction) override;
    IStructuredQueryPtr StartAt(const IFirestoreDocumentPtr &Cursor, bool Before) override;
    IStructuredQueryPtr EndAt(const IFirestoreDocumentPtr &Cursor, bool Before) override;
    IStructuredQueryPtr Limit(int limit) override;
    IStructuredQueryPtr Offset(int offset) override;
    TJSON AsJSON() const override;
    QString GetInfo() const override;
    bool HasSelect() const override;
    bool HasColSelector() const override;
    bool HasFilter() const override;
    bool HasOrder() const override;
    bool HasStartAt() const override;
    bool HasEndAt() const override;

private:
    static TJSON Cursor(const IFirestoreDocumentPtr &Cursor, bool Before);

    // Without a value until the part is given, which stays distinct from a part given as an empty
    // JSON value.
    std::optional<TJSON> fColSelector;
    std::optional<TJSON> fFilter;
    std::optional<TJSON> fSelect;
    std::optional<TJSON> fOrder;
    std::optional<TJSON> fStartAt;
    std::optional<TJSON> fEndAt;
    // Both counts start at -1, so 0 stays free as a count that a caller can ask for.
    int fLimit = -1;
    int fOffset = -1;
    QString fInfo;
};
