#pragma once
// Firestore documents in the JSON form of the REST interface, document lists with paging, and
// the object-document mapper's entry points (a class derived from TFirestoreDocument stores its
// own fields as document fields, see DocumentMapper.h).
// A document or list is used by one thread at a time: the synchronisation thread maps the
// document of the command it writes, the main thread loads the documents it receives.
#include "cloud/client/DocumentMapper.h"
#include "cloud/client/FirestoreInterfaces.h"

#include <memory>
#include <vector>

class TFirestoreDocument : public IFirestoreDocument, public std::enable_shared_from_this<TFirestoreDocument> {
public:
    // An empty document ({} without name), to be filled by LoadObjectFromDocument.
    TFirestoreDocument();
    // Name "projects/<project>/databases/<database>/documents/<segment>/...", JSON {"name": name}.
    TFirestoreDocument(const TRequestResourceParam &DocumentPath, const QString &ProjectID,
                       const QString &Database = QStringLiteral("(default)"));
    TFirestoreDocument(const TRequestResourceParam &DocumentPath, const IFirestoreDatabase &Firestore);
    ~TFirestoreDocument() override;

    static std::shared_ptr<TFirestoreDocument> Create(const TRequestResourceParam &DocumentPath,
                                                      const QString &ProjectID,
                                                      const QString &Database = QStringLiteral("(default)"));
    static std::shared_ptr<TFirestoreDocument> Create(const TRequestResourceParam &DocumentPath,
                                                      const IFirestoreDatabase &Firestore);
    // From a copy of a document object as the server sends it; raises EFirestoreDocument.
    static std::shared_ptr<TFirestoreDocument> CreateFromJSONObj(const TJSON &JSONObj);
    // From the body of a server response; raises EFirebaseResponse when it is no JSON object.
    static std::shared_ptr<TFirestoreDocument> CreateFromJSONObj(const IFirebaseResponse &Response);
    // A document "CursorDoc" of the database "(default)", a query cursor.
    static IFirestoreDocumentPtr CreateCursor(const QString &ProjectID);
    // The full resource name. The segments are kept as they are: a resource name is not an
    // address, the request layer encodes the segments when it builds one.
    static QString GetDocFullPath(const TRequestResourceParam &DocumentPath, const QString &ProjectID,
                                  const QString &Database);
    // "projects", the project, "databases", the database, "documents", then the path segments.
    static TRequestResourceParam GetDocFullPath(const QString &ProjectID, const QString &Database,
                                                const TRequestResourceParam &DocumentPath);
    // The member name of a value object, compared ignoring case; raises "Unknown field type %s".
    static TFirestoreFieldType GetFieldType(const QString &FieldType);
    static bool IsCompositeType(TFirestoreFieldType FieldType);

    // Re-builds this object from the received document (as CreateFromJSONObj) and then sets every
    // mapped field from it. Derived classes override it and call the inherited operation first.
    virtual void LoadObjectFromDocument(const IFirestoreDocumentPtr &Doc, TOTDMapperOptions Options);
    // A new object of class T loaded from the document.
    template <class T>
    static std::shared_ptr<T> LoadFromDocument(const IFirestoreDocumentPtr &Doc, TOTDMapperOptions Options)
    {
        std::shared_ptr<T> obj = std::make_shared<T>();
        obj->LoadObjectFromDocument(Doc, Options);
        return obj;
    }
    IFirestoreDocumentPtr SaveObjectToDocument(TOTDMapperOptions Options) override;

    QString DocumentName(bool FullPath) const override;
    QStringList DocumentFullPath() const override;
    QStringList DocumentPathWithinDatabase() const override;
    QDateTime CreateTime(TTimeZone TimeZone = tzUTC) const override;
    QDateTime UpdateTime(TTimeZone TimeZone = tzUTC) const override;

    int CountFields() const override;
    QString FieldName(int Ind) const override;
    const TJSON *FieldByName(const QString &FieldName) const override;
    const TJSON &FieldValue(int Ind) const override;
    TFirestoreFieldType FieldType(int Ind) const override;
    TFirestoreFieldType FieldTypeByName(const QString &FieldName) const override;
    QStringList AllFields() const override;
    TJSON GetValue(int Ind) const override;
    TJSON GetValue(const QString &FieldName) const override;

    QString GetStringValue(const QString &FieldName) const override;
    QString GetStringValueDef(const QString &FieldName, const QString &Default) const override;
    int GetIntegerValue(const QString &FieldName) const override;
    int GetIntegerValueDef(const QString &FieldName, int Default) const override;
    qint64 GetInt64Value(const QString &FieldName) const override;
    qint64 GetInt64ValueDef(const QString &FieldName, qint64 Default) const override;
    double GetDoubleValue(const QString &FieldName) const override;
    double GetDoubleValueDef(const QString &FieldName, double Default) const override;
    bool GetBoolValue(const QString &FieldName) const override;
    bool GetBoolValueDef(const QString &FieldName, bool Default) const override;
    QDateTime GetTimeStampValue(const QString &FieldName, TTimeZone TimeZone = tzUTC) const override;
    QDateTime GetTimeStampValueDef(const QString &FieldName, const QDateTime &Default,
                                   TTimeZone TimeZone = tzUTC) const override;
    TLocationCoord2D GetGeoPoint(const QString &FieldName) const override;
    QString GetReference(const QString &FieldName) const override;
    QByteArray GetBytes(const QString &FieldName) const override;

    std::vector<TJSON> GetArrayValues(const QString &FieldName) const override;
    std::vector<TJSON> GetArrayMapValues(const QString &FieldName) const override;
    QStringList GetArrayStringValues(const QString &FieldName) const override;
    int GetArraySize(const QString &FieldName) const override;
    TFirestoreFieldType GetArrayType(const QString &FieldName, int Index) const override;
    TPair GetArrayItem(const QString &FieldName, int Index) const override;
    TJSON GetArrayValue(const QString &FieldName, int Index) const override;

    int GetMapSize(const QString &FieldName) const override;
    TFirestoreFieldType GetMapType(const QString &FieldName, int Index) const override;
    QString GetMapSubFieldName(const QString &FieldName, int Index) const override;
    TJSON GetMapValue(const QString &FieldName, int Index) const override;
    const TJSON *GetMapValue(const QString &FieldName, const QString &SubFieldName) const override;
    std::vector<TJSON> GetMapValues(const QString &FieldName) const override;

    IFirestoreDocumentPtr AddOrUpdateField(const TPair &Field) override;
    IFirestoreDocumentPtr AddOrUpdateField(const QString &FieldName, const TJSON &Val) override;
    // The same, taking the value over.
    IFirestoreDocumentPtr AddOrUpdateField(const QString &FieldName, TJSON &&Val);

    const TJSON &AsJSON() const override;
    IFirestoreDocumentPtr Clone() const override;

protected:
    // The mapped fields of the object's class; a plain document has none.
    virtual const TMapperClass *MapperClass() const { return nullptr; }

private:
    void SetFromJSONObj(const TJSON &JSONObj);
    int IndexOfField(const QString &FieldName) const;
    const TJSON &FieldOrRaise(const QString &FieldName) const;
    // The value of the field's one member Member; raises when the field or the member is missing.
    const TJSON &MemberOrRaise(const QString &FieldName, const char *Member) const;
    const TJSON *MemberOrNull(const QString &FieldName, const char *Member) const;
    std::vector<TJSON> MapFieldValues(const QString &FieldName) const;

    TJSON fJSONObj;
    QDateTime fCreated;  // UTC; null when the JSON has none
    QDateTime fUpdated;  // UTC; null when the JSON has none
    QString fDocumentName;
    // The fields in list order; each value is the member of "fields" under its exact name Key.
    struct TFieldName {
        QString Name;
        std::string Key;
    };
    const TJSON &ValueAt(std::size_t Index) const;
    std::vector<TFieldName> fFields;
};

// A list of documents from a read or a query.
class TFirestoreDocuments : public IFirestoreDocuments {
public:
    TFirestoreDocuments() = default;

    // A query result: an array of result objects. ServerTimeUTC is the answer's "Date".
    static std::shared_ptr<TFirestoreDocuments> CreateFromJSONArr(const TJSON &Results, const QDateTime &ServerTimeUTC);
    // A read result: {"documents": [...], "nextPageToken": ...}, {} or one document.
    static std::shared_ptr<TFirestoreDocuments> CreateFromJSONDocumentsObj(const TJSON &Obj,
                                                                           const QDateTime &ServerTimeUTC);
    // Appends a further page of a read result.
    void AddFromJSONDocumentsObj(const TJSON &Obj, const QDateTime &ServerTimeUTC);
    // The object has exactly one member, "documents".
    static bool IsJSONDocumentsObj(const TJSON &Obj);

    // The same from the body and the "Date" header of a server response; a body of another
    // JSON kind raises EFirebaseResponse.
    static std::shared_ptr<TFirestoreDocuments> CreateFromJSONArr(const IFirebaseResponse &Response);
    static std::shared_ptr<TFirestoreDocuments> CreateFromJSONDocumentsObj(const IFirebaseResponse &Response);
    void AddFromJSONDocumentsObj(const IFirebaseResponse &Response);
    // False also for a body that is no JSON.
    static bool IsJSONDocumentsObj(const IFirebaseResponse &Response);

    std::unique_ptr<TFirestoreDocsEnumerator> GetEnumerator() const override;
    int Count() const override;
    IFirestoreDocumentPtr Document(int Ind) const override;
    QDateTime ServerTimeStamp(TTimeZone TimeZone = tzUTC) const override;
    int SkippedResults() const override;
    bool MorePagesToLoad() const override;
    QString PageToken() const override;
    void AddPageTokenToNextQuery(TQueryParams &Query) const override;
    const_iterator begin() const override { return fDocumentList.begin(); }
    const_iterator end() const override { return fDocumentList.end(); }

private:
    std::vector<IFirestoreDocumentPtr> fDocumentList;
    QDateTime fServerTimeStampUTC;
    QString fPageToken;
    int fSkippedResults = 0;
};

// Walks a document list: MoveNext first, then Current.
class TFirestoreDocsEnumerator {
public:
    explicit TFirestoreDocsEnumerator(const IFirestoreDocuments *Docs) : fDocs(Docs) {}
    bool MoveNext();
    // The document at the cursor, or nullptr outside the list.
    IFirestoreDocumentPtr Current() const;
    void Reset() { fCursor = -1; }

private:
    const IFirestoreDocuments *fDocs;  // not held
    int fCursor = -1;
};
