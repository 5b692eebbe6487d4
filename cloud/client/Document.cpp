/*
 * Keeps a Firestore document as its JSON object plus a list of its field names, and turns server
 * answers into such documents and lists of them. Parsing checks the object, copies it and lists
 * the names. The getters look a name up in that list ignoring case, fetch its value object, such
 * as {"stringValue": "a"}, from "fields" and unwrap it. List and "fields" must name the same
 * members, so AddOrUpdateField changes both together. The Def getters return the caller's default
 * where their plain counterparts raise. A document list can grow page by page, and the token of
 * the latest page tells whether more follow.
 */
#include "cloud/client/Document.h"

#include <QByteArray>

#include <algorithm>

namespace {

// The position of a name is the number of its TFirestoreFieldType: GetFieldType walks from fftNull
// to fftMap and uses the enum value as index. A new type needs its name at the same place here, or
// the types after it are mistaken for each other.
const char *const FieldTypeNames[] = {"nullValue",      "booleanValue",   "integerValue",  "doubleValue",
                                      "timestampValue", "stringValue",    "bytesValue",    "referenceValue",
                                      "geoPointValue",  "arrayValue",     "mapValue"};

QString Q(const std::string &s) { return QString::fromStdString(s); }

// Marked noreturn so that functions with a result, such as GetFieldType and MemberOrRaise, may end
// in a call of it without a return statement.
[[noreturn]] void Raise(const QString &msg) { throw EFirestoreDocument(msg); }

QString FieldNotFound(const QString &FieldName) { return QStringLiteral("Field %1 not found").arg(FieldName); }

// The UTC time of a member holding an ISO 8601 text; null when missing or unreadable.
QDateTime ReadTime(const TJSON &obj, const char *member)
{
    // The iterator is compared with end() before it is used, so a missing member and one that is
    // not a text both give a null time instead of an exception.
    auto it = obj.find(member);
    if (it == obj.end() || !it->is_string())
        return QDateTime();
    return TFirebaseHelpers::DecodeRFC3339DateTime(Q(it->get<std::string>()));
}

// Expects a time already in UTC. A null time passes through unchanged in either zone, so callers
// can still test it with isValid(). The conversion keeps the instant and changes only how it is
// expressed.
QDateTime InZone(const QDateTime &utc, TTimeZone TimeZone)
{
    if (!utc.isValid() || TimeZone == tzUTC)
        return utc;
    return utc.toLocalTime();
}

// The value object's one member, checked as the index getters require.
const TJSON &CheckedValueObject(const TJSON &value)
{
    if (!value.is_object())
        Raise(QStringLiteral("Field does not contain a JSONObject"));
    // Refuses the empty object as well as one with several members. Callers rely on this when they
    // use begin() as the one type-value pair without a further test.
    if (value.size() != 1)
        Raise(QStringLiteral("Field does not contain type-value pair"));
    return value;
}

// The elements of an array field's value object, checked (empty when anything is missing).
std::vector<TJSON> ArrayElements(const TJSON *field)
{
    // A null pointer stands for a missing field, as FieldByName reports it, and counts as an array
    // without elements.
    if (!field)
        return {};
    return TFirestoreValue::GetArrayValues(*field);
}

} // namespace

// ---------------------------------------------------------------- construction

TFirestoreDocument::TFirestoreDocument() : fJSONObj(TJSON::object()) {}

// The name is built once and stored twice, in fDocumentName for the name getters and as "name" in
// the JSON. The two have to stay equal. There is no "fields" member until the first field is
// added.
TFirestoreDocument::TFirestoreDocument(const TRequestResourceParam &DocumentPath, const QString &ProjectID,
                                       const QString &Database)
    : fJSONObj(TJSON::object()), fDocumentName(GetDocFullPath(DocumentPath, ProjectID, Database))
{
    fJSONObj["name"] = fDocumentName.toStdString();
}

TFirestoreDocument::TFirestoreDocument(const TRequestResourceParam &DocumentPath, const IFirestoreDatabase &Firestore)
    : TFirestoreDocument(DocumentPath, Firestore.GetProjectID(), Firestore.GetDatabaseID())
{
}

TFirestoreDocument::~TFirestoreDocument() = default;

std::shared_ptr<TFirestoreDocument> TFirestoreDocument::Create(const TRequestResourceParam &DocumentPath,
                                                               const QString &ProjectID, const QString &Database)
{
    return std::make_shared<TFirestoreDocument>(DocumentPath, ProjectID, Database);
}

std::shared_ptr<TFirestoreDocument> TFirestoreDocument::Create(const TRequestResourceParam &DocumentPath,
                                                               const IFirestoreDatabase &Firestore)
{
    return std::make_shared<TFirestoreDocument>(DocumentPath, Firestore);
}

// Starts from an empty document and fills it by parsing. If the parser raises, the half-made
// document is released and the caller gets none. Creation through make_shared is what lets
// AddOrUpdateField return a pointer to the document later.
std::shared_ptr<TFirestoreDocument> TFirestoreDocument::CreateFromJSONObj(const TJSON &JSONObj)
{
    auto doc = std::make_shared<TFirestoreDocument>();
    doc->SetFromJSONObj(JSONObj);
    return doc;
}

std::shared_ptr<TFirestoreDocument> TFirestoreDocument::CreateFromJSONObj(const IFirebaseResponse &Response)
{
    return CreateFromJSONObj(Response.GetContentAsJSONObj());
}

IFirestoreDocumentPtr TFirestoreDocument::CreateCursor(const QString &ProjectID)
{
    return Create(TRequestResourceParam{QStringLiteral("CursorDoc")}, ProjectID, QStringLiteral("(default)"));
}

// Replaces the whole state by that of the given object. The checks come first and collect the
// names in a local list, so an object that fails them leaves this document as it was.
void TFirestoreDocument::SetFromJSONObj(const TJSON &JSONObj)
{
    // Members are looked up by name, so the order in which the server writes them does not matter.
    if (!JSONObj.is_object() || JSONObj.size() < 2)
        Raise(QStringLiteral("Invalid document - node count less 2"));
    auto name = JSONObj.find("name");
    if (name == JSONObj.end() || !name->is_string())
        Raise(QStringLiteral("JSON field name missing"));
    std::vector<TFieldName> fields;
    // A document without fields has no "fields" member, which is accepted: {"name": ...,
    // "createTime": ...} gives an empty field list. Only a "fields" of another JSON kind is
    // refused.
    auto f = JSONObj.find("fields");
    if (f != JSONObj.end()) {
        if (!f->is_object())
            Raise(QStringLiteral("Invalid document - fields is not a JSON object"));
        fields.reserve(f->size());
        // Counts along only for the error text, which gives the zero-based position of the bad
        // field and not its name.
        int index = 0;
        for (auto it = f->begin(); it != f->end(); ++it, ++index) {
            if (!it.value().is_object())
                Raise(QStringLiteral("Field %1 is not a JSON object as expected").arg(index));
            // Name serves the lookup that ignores case, Key the exact access to the JSON. Both
            // start with the same spelling.
            fields.push_back({Q(it.key()), it.key()});
        }
    }
    fJSONObj = JSONObj;
    fDocumentName = Q(name->get<std::string>());
    // A missing or unreadable time does not make the document invalid; it is kept as a null time.
    fCreated = ReadTime(JSONObj, "createTime");
    fUpdated = ReadTime(JSONObj, "updateTime");
    fFields = std::move(fields);
}

QString TFirestoreDocument::GetDocFullPath(const TRequestResourceParam &DocumentPath, const QString &ProjectID,
                                           const QString &Database)
{
    // The two-argument form of arg fills both places in one pass, so a "%2" inside the project ID
    // stays plain text. Project "p", database "(default)" and the segments "c" and "x" give
    // "projects/p/databases/(default)/documents/c/x".
    QString name = QStringLiteral("projects/%1/databases/%2/documents").arg(ProjectID, Database);
    for (const QString &segment : DocumentPath)
        name += QLatin1Char('/') + segment;
    return name;
}

// Gives the same parts in the same order as the text form above, but as separate segments, so a
// slash inside one segment does not split it.
TRequestResourceParam TFirestoreDocument::GetDocFullPath(const QString &ProjectID, const QString &Database,
                                                         const TRequestResourceParam &DocumentPath)
{
    TRequestResourceParam segments{QStringLiteral("projects"), ProjectID, QStringLiteral("databases"), Database,
                                   QStringLiteral("documents")};
    segments += DocumentPath;
    return segments;
}

TFirestoreFieldType TFirestoreDocument::GetFieldType(const QString &FieldType)
{
    // Both ends of the range are included. The name "nullValue" matches at the first step and
    // gives fftNull; a name that matches at no step falls through to the exception.
    for (int t = fftNull; t <= fftMap; ++t)
        if (FieldType.compare(QLatin1String(FieldTypeNames[t]), Qt::CaseInsensitive) == 0)
            return TFirestoreFieldType(t);
    Raise(QStringLiteral("Unknown field type %1").arg(FieldType));
}

bool TFirestoreDocument::IsCompositeType(TFirestoreFieldType FieldType)
{
    return FieldType == fftArray || FieldType == fftMap;
}

// ---------------------------------------------------------------- mapper entry points

void TFirestoreDocument::LoadObjectFromDocument(const IFirestoreDocumentPtr &Doc, TOTDMapperOptions Options)
{
    if (!Doc)
        Raise(QStringLiteral("No document to load from"));
    // Has to run before the mapper, which reads the fields from this object and not from Doc. The
    // parser's rules apply here too: a document that holds nothing but "name" is refused, because
    // at least two members are required.
    SetFromJSONObj(Doc->AsJSON());
    DocumentMapper::LoadFields(*this, MapperClass(), Options);
}

IFirestoreDocumentPtr TFirestoreDocument::SaveObjectToDocument(TOTDMapperOptions Options)
{
    DocumentMapper::SaveFields(*this, MapperClass(), Options);
    // The fields were written into this object itself. The caller gets a separate copy, so later
    // changes to the object do not reach a document that is already on its way.
    return Clone();
}

// ---------------------------------------------------------------- names and times

QString TFirestoreDocument::DocumentName(bool FullPath) const
{
    if (FullPath)
        return fDocumentName;
    // Without a slash lastIndexOf gives -1, and -1 + 1 = 0 takes the whole name. For
    // "projects/p/databases/d/documents/c/x" the result is "x".
    return fDocumentName.mid(fDocumentName.lastIndexOf(QLatin1Char('/')) + 1);
}

QStringList TFirestoreDocument::DocumentFullPath() const { return fDocumentName.split(QLatin1Char('/')); }

QStringList TFirestoreDocument::DocumentPathWithinDatabase() const
{
    // Skips the five segments "projects", project, "databases", database and "documents" by
    // finding their five slashes; starting at -1 makes the first search begin at 0.
    // "projects/p/databases/d/documents/c/x" gives "c" and "x". Only slashes are counted, the
    // words are not compared. A name that stops at "documents" has four slashes and raises.
    int pos = -1;
    for (int n = 0; n < 5; ++n) {
        pos = fDocumentName.indexOf(QLatin1Char('/'), pos + 1);
        if (pos < 0)
            Raise(QStringLiteral("Invalid document path \"%1\", expected \"projects/*/database/*/documents\"")
                      .arg(fDocumentName));
    }
    return fDocumentName.mid(pos + 1).split(QLatin1Char('/'));
}

QDateTime TFirestoreDocument::CreateTime(TTimeZone TimeZone) const { return InZone(fCreated, TimeZone); }
QDateTime TFirestoreDocument::UpdateTime(TTimeZone TimeZone) const { return InZone(fUpdated, TimeZone); }

// ---------------------------------------------------------------- fields

int TFirestoreDocument::CountFields() const { return int(fFields.size()); }

// Searches the list from the front, so of two names that differ only in case, such as "Size" and
// "size", the one listed first is found. The result is -1 when there is no match.
int TFirestoreDocument::IndexOfField(const QString &FieldName) const
{
    // Case folding here maps one UTF-16 unit to one, so names of another length never match.
    for (std::size_t i = 0; i < fFields.size(); ++i)
        if (fFields[i].Name.size() == FieldName.size() &&
            fFields[i].Name.compare(FieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Does not check Index; callers pass one that IndexOfField found or that they tested against
// CountFields. The reference points into fJSONObj, so it must not be kept across AddOrUpdateField,
// which may move or remove the member.
const TJSON &TFirestoreDocument::ValueAt(std::size_t Index) const
{
    // Every listed field is a member of "fields" under its exact name.
    const TJSON &fields = *fJSONObj.find("fields");
    return *fields.find(fFields[Index].Key);
}

// The raising counterpart of FieldByName. The result is the whole value object including its type
// name, not the bare value.
const TJSON &TFirestoreDocument::FieldOrRaise(const QString &FieldName) const
{
    const int i = IndexOfField(FieldName);
    if (i < 0)
        Raise(FieldNotFound(FieldName));
    return ValueAt(std::size_t(i));
}

// Gives null alike for a missing field, a value that is not an object and a field of another type.
// The Def getters build on this to choose their default. A pointer that is returned leads into the
// document and ends with its next change.
const TJSON *TFirestoreDocument::MemberOrNull(const QString &FieldName, const char *Member) const
{
    const TJSON *field = FieldByName(FieldName);
    if (!field || !field->is_object())
        return nullptr;
    auto it = field->find(Member);
    return it == field->end() ? nullptr : &*it;
}

// Keeps two failures apart in the message: a missing field raises in FieldOrRaise as not found,
// while a field of another type is reported here with the member that was expected.
const TJSON &TFirestoreDocument::MemberOrRaise(const QString &FieldName, const char *Member) const
{
    const TJSON &field = FieldOrRaise(FieldName);
    if (field.is_object()) {
        auto it = field.find(Member);
        if (it != field.end())
            return *it;
    }
    Raise(QStringLiteral("Field %1 does not contain %2").arg(FieldName, QLatin1String(Member)));
}

QString TFirestoreDocument::FieldName(int Ind) const
{
    // The range is tested on the signed value, before the cast to std::size_t would turn a
    // negative index into a huge positive one.
    if (Ind < 0 || Ind >= CountFields())
        Raise(QStringLiteral("Index out of bound for field list"));
    return fFields[std::size_t(Ind)].Name;
}

// Null means that the field is missing. A field that holds a Firestore null is still found and
// gives its value object {"nullValue": null}.
const TJSON *TFirestoreDocument::FieldByName(const QString &FieldName) const
{
    const int i = IndexOfField(FieldName);
    return i < 0 ? nullptr : &ValueAt(std::size_t(i));
}

const TJSON &TFirestoreDocument::FieldValue(int Ind) const
{
    if (Ind < 0 || Ind >= CountFields())
        Raise(QStringLiteral("Index out of bound for field list"));
    return ValueAt(std::size_t(Ind));
}

TFirestoreFieldType TFirestoreDocument::FieldType(int Ind) const
{
    // The type is the name of the value object's only member, so {"nullValue": null} gives
    // fftNull. The check guarantees that begin() is that member.
    const TJSON &value = CheckedValueObject(FieldValue(Ind));
    return GetFieldType(Q(value.begin().key()));
}

TFirestoreFieldType TFirestoreDocument::FieldTypeByName(const QString &FieldName) const
{
    const TJSON &value = CheckedValueObject(FieldOrRaise(FieldName));
    return GetFieldType(Q(value.begin().key()));
}

QStringList TFirestoreDocument::AllFields() const
{
    QStringList names;
    for (const TFieldName &f : fFields)
        names << f.Name;
    return names;
}

// Returns a copy of the bare value without its type: {"stringValue": "a"} gives "a". Use FieldType
// or FieldValue when the type matters.
TJSON TFirestoreDocument::GetValue(int Ind) const { return CheckedValueObject(FieldValue(Ind)).begin().value(); }

TJSON TFirestoreDocument::GetValue(const QString &FieldName) const
{
    return CheckedValueObject(FieldOrRaise(FieldName)).begin().value();
}

// ---------------------------------------------------------------- typed getters

QString TFirestoreDocument::GetStringValue(const QString &FieldName) const
{
    const TJSON &v = MemberOrRaise(FieldName, "stringValue");
    // The member name alone does not prove the JSON kind. Testing it first makes a mismatch raise
    // EFirestoreDocument instead of the JSON library's own type error from get. The double,
    // boolean, reference and bytes getters do the same.
    if (!v.is_string())
        Raise(QStringLiteral("Field %1 does not contain stringValue").arg(FieldName));
    return Q(v.get<std::string>());
}

// The default covers a missing field, a field of another type and a stringValue that is not a
// text. An empty text that is stored is a value and is returned as such.
QString TFirestoreDocument::GetStringValueDef(const QString &FieldName, const QString &Default) const
{
    const TJSON *v = MemberOrNull(FieldName, "stringValue");
    return v && v->is_string() ? Q(v->get<std::string>()) : Default;
}

int TFirestoreDocument::GetIntegerValue(const QString &FieldName) const { return int(GetInt64Value(FieldName)); }

int TFirestoreDocument::GetIntegerValueDef(const QString &FieldName, int Default) const
{
    const TJSON *field = FieldByName(FieldName);
    // Both a missing field and a field for which IntegerMember finds no integer end up as an empty
    // optional, which selects the default.
    const std::optional<qint64> v = field ? DocumentMapper::IntegerMember(*field, FieldName) : std::nullopt;
    return v ? int(*v) : Default;
}

qint64 TFirestoreDocument::GetInt64Value(const QString &FieldName) const
{
    // Called only for its checks, the result is dropped: a missing field or a missing integerValue
    // has to raise here, before the next line takes the value out of the optional.
    MemberOrRaise(FieldName, "integerValue");
    return *DocumentMapper::IntegerMember(FieldOrRaise(FieldName), FieldName);
}

qint64 TFirestoreDocument::GetInt64ValueDef(const QString &FieldName, qint64 Default) const
{
    const TJSON *field = FieldByName(FieldName);
    const std::optional<qint64> v = field ? DocumentMapper::IntegerMember(*field, FieldName) : std::nullopt;
    return v ? *v : Default;
}

double TFirestoreDocument::GetDoubleValue(const QString &FieldName) const
{
    const TJSON &v = MemberOrRaise(FieldName, "doubleValue");
    // A number written without a fraction is accepted too, so {"doubleValue": 3} gives 3.0. A text
    // in this place raises.
    if (!v.is_number())
        Raise(QStringLiteral("Field %1 does not contain doubleValue").arg(FieldName));
    return v.get<double>();
}

double TFirestoreDocument::GetDoubleValueDef(const QString &FieldName, double Default) const
{
    const TJSON *v = MemberOrNull(FieldName, "doubleValue");
    return v && v->is_number() ? v->get<double>() : Default;
}

bool TFirestoreDocument::GetBoolValue(const QString &FieldName) const
{
    const TJSON &v = MemberOrRaise(FieldName, "booleanValue");
    if (!v.is_boolean())
        Raise(QStringLiteral("Field %1 does not contain booleanValue").arg(FieldName));
    return v.get<bool>();
}

bool TFirestoreDocument::GetBoolValueDef(const QString &FieldName, bool Default) const
{
    const TJSON *v = MemberOrNull(FieldName, "booleanValue");
    // A stored false is returned as false even when Default is true; the default depends on the
    // member's presence and kind, not on its value.
    return v && v->is_boolean() ? v->get<bool>() : Default;
}

QDateTime TFirestoreDocument::GetTimeStampValue(const QString &FieldName, TTimeZone TimeZone) const
{
    const TJSON &v = MemberOrRaise(FieldName, "timestampValue");
    // A value that is not a text becomes a null time, so the one test below covers both the wrong
    // JSON kind and an unreadable text.
    const QDateTime utc = v.is_string() ? TFirebaseHelpers::DecodeRFC3339DateTime(Q(v.get<std::string>())) : QDateTime();
    if (!utc.isValid())
        Raise(QStringLiteral("Field %1 does not contain a valid timestampValue").arg(FieldName));
    return InZone(utc, TimeZone);
}

// TimeZone applies only to a time read from the document. Default is handed back as given, so the
// caller has to pass it in the zone it expects.
QDateTime TFirestoreDocument::GetTimeStampValueDef(const QString &FieldName, const QDateTime &Default,
                                                   TTimeZone TimeZone) const
{
    const TJSON *v = MemberOrNull(FieldName, "timestampValue");
    if (!v || !v->is_string())
        return Default;
    const QDateTime utc = TFirebaseHelpers::DecodeRFC3339DateTime(Q(v->get<std::string>()));
    return utc.isValid() ? InZone(utc, TimeZone) : Default;
}

TLocationCoord2D TFirestoreDocument::GetGeoPoint(const QString &FieldName) const
{
    // Uses the lookup without exceptions, so a missing field and a field of another type raise the
    // same "not found" message.
    const TJSON *v = MemberOrNull(FieldName, "geoPointValue");
    if (!v || !v->is_object())
        Raise(FieldNotFound(FieldName));
    // The server leaves out a coordinate of 0.
    TLocationCoord2D p;
    // Each coordinate falls back to 0 by itself: {"latitude": 48.5} gives the point 48.5, 0, and
    // {} gives 0, 0.
    p.Latitude = v->value("latitude", 0.0);
    p.Longitude = v->value("longitude", 0.0);
    return p;
}

QString TFirestoreDocument::GetReference(const QString &FieldName) const
{
    const TJSON &v = MemberOrRaise(FieldName, "referenceValue");
    if (!v.is_string())
        Raise(QStringLiteral("Field %1 does not contain referenceValue").arg(FieldName));
    // Turns each pair of backslash and slash left in the text into a plain slash, so "c\/x"
    // becomes "c/x". A path without such pairs is unchanged.
    return Q(v.get<std::string>()).replace(QStringLiteral("\\/"), QStringLiteral("/"));
}

QByteArray TFirestoreDocument::GetBytes(const QString &FieldName) const
{
    const TJSON &v = MemberOrRaise(FieldName, "bytesValue");
    if (!v.is_string())
        Raise(QStringLiteral("Field %1 does not contain bytesValue").arg(FieldName));
    // The decoder skips characters outside the Base64 alphabet instead of failing, so a damaged
    // text gives other or fewer bytes and no exception. "SGk=" gives the two bytes of "Hi".
    return QByteArray::fromBase64(QByteArray::fromStdString(v.get<std::string>()));
}

// ---------------------------------------------------------------- arrays

std::vector<TJSON> TFirestoreDocument::GetArrayValues(const QString &FieldName) const
{
    return ArrayElements(FieldByName(FieldName));
}

// Strips two levels from each element: {"mapValue": {"fields": {"a": ...}}} becomes {"a": ...}. A
// single element that is not a map raises, so there is no partial result. A missing field gives an
// empty list.
std::vector<TJSON> TFirestoreDocument::GetArrayMapValues(const QString &FieldName) const
{
    std::vector<TJSON> maps;
    const std::vector<TJSON> elements = GetArrayValues(FieldName);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        auto map = elements[i].find("mapValue");
        if (map == elements[i].end() || !map->is_object())
            Raise(QStringLiteral("Arrayfield[%1] does not contain a map").arg(i));
        auto fields = map->find("fields");
        // An empty map may come without "fields". It is added as {} and not skipped, so position i
        // of the result still belongs to element i of the array.
        maps.push_back(fields != map->end() ? *fields : TJSON::object());
    }
    return maps;
}

// All elements have to be texts: the first other one raises with its zero-based position. A
// missing field gives an empty list.
QStringList TFirestoreDocument::GetArrayStringValues(const QString &FieldName) const
{
    QStringList texts;
    const std::vector<TJSON> elements = GetArrayValues(FieldName);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        auto s = elements[i].find("stringValue");
        if (s == elements[i].end() || !s->is_string())
            Raise(QStringLiteral("Arrayfield[%1] does not contain a string").arg(i));
        texts << Q(s->get<std::string>());
    }
    return texts;
}

// Counts in the stored JSON without copying the elements, as GetArrayValues does. The result 0
// does not tell a missing field from an empty array or a field of another type.
int TFirestoreDocument::GetArraySize(const QString &FieldName) const
{
    const TJSON *v = MemberOrNull(FieldName, "arrayValue");
    if (!v || !v->is_object())
        return 0;
    auto values = v->find("values");
    return values != v->end() && values->is_array() ? int(values->size()) : 0;
}

namespace {

// The reference leads into the caller's vector. The callers below therefore keep the elements in a
// local variable until they have copied what they need. An empty vector is reported as field not
// found, which includes an array that exists but has no elements.
const TJSON &ArrayElementAt(const std::vector<TJSON> &elements, const QString &FieldName, int Index)
{
    if (elements.empty())
        Raise(FieldNotFound(FieldName));
    if (Index < 0 || Index >= int(elements.size()))
        Raise(QStringLiteral("Array index out of bound for array field"));
    return elements[std::size_t(Index)];
}

} // namespace

TFirestoreFieldType TFirestoreDocument::GetArrayType(const QString &FieldName, int Index) const
{
    const std::vector<TJSON> elements = GetArrayValues(FieldName);
    return GetFieldType(Q(ArrayElementAt(elements, FieldName, Index).begin().key()));
}

// Gives type name and value together: the element {"stringValue": "a"} becomes the pair
// "stringValue" and "a".
IFirestoreDocument::TPair TFirestoreDocument::GetArrayItem(const QString &FieldName, int Index) const
{
    const std::vector<TJSON> elements = GetArrayValues(FieldName);
    const TJSON &element = ArrayElementAt(elements, FieldName, Index);
    return TPair(Q(element.begin().key()), element.begin().value());
}

TJSON TFirestoreDocument::GetArrayValue(const QString &FieldName, int Index) const
{
    const std::vector<TJSON> elements = GetArrayValues(FieldName);
    return ArrayElementAt(elements, FieldName, Index).begin().value();
}

// ---------------------------------------------------------------- maps

std::vector<TJSON> TFirestoreDocument::MapFieldValues(const QString &FieldName) const
{
    std::vector<TJSON> values;
    const TJSON *map = MemberOrNull(FieldName, "mapValue");
    if (!map || !map->is_object())
        return values;
    auto fields = map->find("fields");
    if (fields == map->end() || !fields->is_object())
        return values;
    // Collects the values in the member order of "fields". GetMapSubFieldName counts in that same
    // order, so one index gives the name there and the value here. The entries keep their type
    // wrapper.
    for (auto it = fields->begin(); it != fields->end(); ++it)
        values.push_back(it.value());
    return values;
}

int TFirestoreDocument::GetMapSize(const QString &FieldName) const { return int(MapFieldValues(FieldName).size()); }

std::vector<TJSON> TFirestoreDocument::GetMapValues(const QString &FieldName) const
{
    return MapFieldValues(FieldName);
}

TFirestoreFieldType TFirestoreDocument::GetMapType(const QString &FieldName, int Index) const
{
    // Works on a copy of the entry, which must be a type-value pair just as a field's value object
    // must.
    const TJSON value = GetMapValue(FieldName, Index);
    if (!value.is_object() || value.size() != 1)
        Raise(QStringLiteral("Field does not contain type-value pair"));
    return GetFieldType(Q(value.begin().key()));
}

// Returns the entry with its type, such as {"stringValue": "a"}, whereas GetArrayValue returns the
// bare "a". A missing field, a field of another type and an empty map all raise as not found.
TJSON TFirestoreDocument::GetMapValue(const QString &FieldName, int Index) const
{
    const std::vector<TJSON> values = MapFieldValues(FieldName);
    if (values.empty())
        Raise(FieldNotFound(FieldName));
    if (Index < 0 || Index >= int(values.size()))
        Raise(QStringLiteral("Map index out of bound for array field"));
    return values[std::size_t(Index)];
}

QString TFirestoreDocument::GetMapSubFieldName(const QString &FieldName, int Index) const
{
    // The result is not used: the call raises for a missing field, so that the message below is
    // left for fields that exist but are no map with entries in "fields".
    FieldOrRaise(FieldName);
    const TJSON *map = MemberOrNull(FieldName, "mapValue");
    if (!map || !map->is_object() || !map->contains("fields") || !map->at("fields").is_object())
        Raise(QStringLiteral("Field %1 is not a map field").arg(FieldName));
    const TJSON &fields = map->at("fields");
    if (Index < 0 || Index >= int(fields.size()))
        Raise(QStringLiteral("Map index out of bound for array field"));
    auto it = fields.begin();
    // std::advance does not stop at the end, which is why the index is checked above. Index 0
    // stays on the first member.
    std::advance(it, Index);
    return Q(it.key());
}

// The field name is matched ignoring case, but SubFieldName has to match exactly: "Size" does not
// find "size". Null stands for a missing field, a field that is no map and a missing entry. The
// pointer is valid until the document changes.
const TJSON *TFirestoreDocument::GetMapValue(const QString &FieldName, const QString &SubFieldName) const
{
    const TJSON *map = MemberOrNull(FieldName, "mapValue");
    if (!map || !map->is_object())
        return nullptr;
    auto fields = map->find("fields");
    if (fields == map->end() || !fields->is_object())
        return nullptr;
    auto it = fields->find(SubFieldName.toStdString());
    return it == fields->end() ? nullptr : &*it;
}

// ---------------------------------------------------------------- changes

IFirestoreDocumentPtr TFirestoreDocument::AddOrUpdateField(const TPair &Field)
{
    return AddOrUpdateField(Field.first, Field.second);
}

IFirestoreDocumentPtr TFirestoreDocument::AddOrUpdateField(const QString &FieldName, const TJSON &Val)
{
    // The explicit copy is a temporary and so selects the overload that takes the value over;
    // passing Val itself would make this function call itself without end. As the copy is made
    // before anything changes, Val may refer to a value inside this same document.
    return AddOrUpdateField(FieldName, TJSON(Val));
}

// Replaces the field whose name matches ignoring case, or appends a new one, and keeps fFields and
// "fields" in step. Val is the complete value object with its type, as the getters expect it.
// References and pointers obtained from the getters before are no longer valid afterwards.
IFirestoreDocumentPtr TFirestoreDocument::AddOrUpdateField(const QString &FieldName, TJSON &&Val)
{
    if (!fJSONObj.is_object())
        throw std::logic_error("Missing JSON object in AddOrUpdateField");
    auto f = fJSONObj.find("fields");
    if (f == fJSONObj.end() || !f->is_object()) {
        fJSONObj["fields"] = TJSON::object();
        // Looked up again because adding the member may move the object's storage, which would
        // leave the old iterator pointing nowhere.
        f = fJSONObj.find("fields");
    }
    TJSON &fields = *f;
    // The members of a JSON object keep their order in a vector of pairs with a constant name,
    // which a growing vector copies, values and all, instead of moving: room for a whole document
    // of fields is made at once.
    TJSON::object_t &members = fields.get_ref<TJSON::object_t &>();
    // Grows only when the storage is full: an object without room gets 16 places, the 17th field
    // makes it 32, the 33rd makes it 64.
    if (members.size() == members.capacity())
        members.reserve(std::max<std::size_t>(16, members.size() * 2));
    const int i = IndexOfField(FieldName);
    std::string key = FieldName.toStdString();
    if (i >= 0) {
        // The field keeps its place in the list; its member moves to the end of "fields".
        fields.erase(fFields[std::size_t(i)].Key);
        // Has to follow the erase, which needs the old key. With "size" stored and "Size" given,
        // the member "size" is removed and the new spelling is taken over in the list and in the
        // JSON.
        fFields[std::size_t(i)] = {FieldName, key};
    } else {
        fFields.push_back({FieldName, key});
    }
    // The key is moved only now, after the list received its copy. No member of that name is left,
    // so this adds one at the end.
    fields[std::move(key)] = std::move(Val);
    // Null for a document that no shared pointer owns (one on the stack).
    return weak_from_this().lock();
}

// Refers to the live JSON, not a snapshot: later changes show through it. Use Clone for a state
// that has to stay as it is.
const TJSON &TFirestoreDocument::AsJSON() const { return fJSONObj; }

// Copies the JSON and everything derived from it, so neither document sees later changes of the
// other. For an object of a mapped class the result is still a plain TFirestoreDocument: it
// carries the document fields, not the object's own members.
IFirestoreDocumentPtr TFirestoreDocument::Clone() const
{
    // A copy of the state rather than a new parse: a document made here that has no fields yet
    // (only "name") is valid, although the parser refuses such an object from the server.
    auto doc = std::make_shared<TFirestoreDocument>();
    doc->fJSONObj = fJSONObj;
    doc->fCreated = fCreated;
    doc->fUpdated = fUpdated;
    doc->fDocumentName = fDocumentName;
    doc->fFields = fFields;
    return doc;
}

// ---------------------------------------------------------------- document lists

std::shared_ptr<TFirestoreDocuments> TFirestoreDocuments::CreateFromJSONArr(const TJSON &Results,
                                                                            const QDateTime &ServerTimeUTC)
{
    auto docs = std::make_shared<TFirestoreDocuments>();
    // Stored in UTC because InZone expects it so; an invalid time is kept as null.
    docs->fServerTimeStampUTC = ServerTimeUTC.isValid() ? ServerTimeUTC.toUTC() : QDateTime();
    // An empty array is refused. A query without hits is accepted when it still has one element,
    // such as [{"readTime": ...}], and then gives a list of no documents.
    if (!Results.is_array() || Results.empty())
        Raise(QStringLiteral("Invalid document - not one node only"));
    for (const TJSON &element : Results) {
        if (!element.is_object() || element.empty())
            Raise(QStringLiteral("Invalid document node: %1").arg(Q(JSONText(element))));
        // Each result may carry a document, the read time, the number of skipped results, a
        // transaction and the end mark, in any order.
        auto skipped = element.find("skippedResults");
        // The value is assigned, not summed: if several elements carry a count, the last one
        // stays. A count that is no integer is ignored.
        if (skipped != element.end() && skipped->is_number_integer())
            docs->fSkippedResults = skipped->get<int>();
        auto document = element.find("document");
        if (document == element.end()) {
            // An element without a document is skipped only when it has at least one of these
            // known members. Otherwise its first member is named in the exception; it has one, as
            // empty elements were refused above.
            if (!element.contains("readTime") && !element.contains("skippedResults") &&
                !element.contains("transaction") && !element.contains("done"))
                Raise(QStringLiteral("Invalid document node: %1").arg(Q(element.begin().key())));
            continue;
        }
        if (!document->is_object())
            Raise(QStringLiteral("Invalid document node: %1")
                      .arg(QStringLiteral("not an object: ") + Q(JSONText(element))));
        // A document that the parser refuses ends the whole call, so the caller gets either the
        // complete list or an exception.
        docs->fDocumentList.push_back(TFirestoreDocument::CreateFromJSONObj(*document));
    }
    return docs;
}

std::shared_ptr<TFirestoreDocuments> TFirestoreDocuments::CreateFromJSONDocumentsObj(const TJSON &Obj,
                                                                                     const QDateTime &ServerTimeUTC)
{
    auto docs = std::make_shared<TFirestoreDocuments>();
    docs->AddFromJSONDocumentsObj(Obj, ServerTimeUTC);
    return docs;
}

// Appends the documents but replaces the server time and the page token, so both belong to the
// latest page. If a document in the middle is refused, those before it stay in the list.
void TFirestoreDocuments::AddFromJSONDocumentsObj(const TJSON &Obj, const QDateTime &ServerTimeUTC)
{
    if (!Obj.is_object())
        Raise(QStringLiteral("Invalid document - not an object: %1").arg(Q(JSONText(Obj))));
    fServerTimeStampUTC = ServerTimeUTC.isValid() ? ServerTimeUTC.toUTC() : QDateTime();
    auto token = Obj.find("nextPageToken");
    // A page without a token clears the one before it. That is what makes MorePagesToLoad false
    // after the last page.
    fPageToken = token != Obj.end() && token->is_string() ? Q(token->get<std::string>()) : QString();
    // The answer {} means no documents. It has to leave here, as it would otherwise be taken for a
    // single document and be refused for its missing members.
    if (Obj.empty())
        return;
    auto documents = Obj.find("documents");
    // A list page has "documents" and/or "nextPageToken" in any order; anything else is one document.
    if (documents == Obj.end() && token == Obj.end()) {
        fDocumentList.push_back(TFirestoreDocument::CreateFromJSONObj(Obj));
        return;
    }
    // A page may hold a token and no documents: nothing is added, yet MorePagesToLoad stays true
    // if the token is not empty.
    if (documents == Obj.end())
        return;
    if (!documents->is_array())
        Raise(QStringLiteral("Invalid document - not an array: %1").arg(Q(JSONText(Obj))));
    for (const TJSON &document : *documents)
        fDocumentList.push_back(TFirestoreDocument::CreateFromJSONObj(document));
}

// The test is strict: an object that also has "nextPageToken" gives false, although
// AddFromJSONDocumentsObj accepts it.
bool TFirestoreDocuments::IsJSONDocumentsObj(const TJSON &Obj)
{
    return Obj.is_object() && Obj.size() == 1 && Obj.contains("documents");
}

std::shared_ptr<TFirestoreDocuments> TFirestoreDocuments::CreateFromJSONArr(const IFirebaseResponse &Response)
{
    return CreateFromJSONArr(Response.GetContentAsJSONArr(), Response.GetServerTime(tzUTC));
}

std::shared_ptr<TFirestoreDocuments> TFirestoreDocuments::CreateFromJSONDocumentsObj(const IFirebaseResponse &Response)
{
    return CreateFromJSONDocumentsObj(Response.GetContentAsJSONObj(), Response.GetServerTime(tzUTC));
}

void TFirestoreDocuments::AddFromJSONDocumentsObj(const IFirebaseResponse &Response)
{
    AddFromJSONDocumentsObj(Response.GetContentAsJSONObj(), Response.GetServerTime(tzUTC));
}

bool TFirestoreDocuments::IsJSONDocumentsObj(const IFirebaseResponse &Response)
{
    // Only EFirebaseResponse is taken as the answer "no"; other exceptions pass on to the caller.
    try {
        return IsJSONDocumentsObj(Response.GetContentAsJSONVal());
    } catch (const EFirebaseResponse &) {
        return false;
    }
}

// The enumerator keeps a plain pointer to this list, so the list has to live at least as long as
// the enumerator.
std::unique_ptr<TFirestoreDocsEnumerator> TFirestoreDocuments::GetEnumerator() const
{
    return std::make_unique<TFirestoreDocsEnumerator>(this);
}

int TFirestoreDocuments::Count() const { return int(fDocumentList.size()); }

// Hands out the shared document itself, not a copy: a change made through the result is seen by
// everyone who reads the list.
IFirestoreDocumentPtr TFirestoreDocuments::Document(int Ind) const
{
    if (Ind < 0 || Ind >= Count())
        Raise(QStringLiteral("Index out of bound for document list"));
    return fDocumentList[std::size_t(Ind)];
}

QDateTime TFirestoreDocuments::ServerTimeStamp(TTimeZone TimeZone) const
{
    return InZone(fServerTimeStampUTC, TimeZone);
}

// Set only from a query result; a list filled from read pages keeps 0.
int TFirestoreDocuments::SkippedResults() const { return fSkippedResults; }
bool TFirestoreDocuments::MorePagesToLoad() const { return !fPageToken.isEmpty(); }
QString TFirestoreDocuments::PageToken() const { return fPageToken; }

// Used between two pages: while MorePagesToLoad is true, put the token into the next query and
// pass its answer to AddFromJSONDocumentsObj, which replaces the token.
void TFirestoreDocuments::AddPageTokenToNextQuery(TQueryParams &Query) const
{
    TFirestoreValue::AddPageToken(Query, fPageToken);
}

bool TFirestoreDocsEnumerator::MoveNext()
{
    // The cursor starts at -1 and stops at Count. With two documents the calls move it to 0, 1 and
    // 2 and give true, true, false; further calls leave it at 2 and give false again.
    if (fCursor < fDocs->Count())
        ++fCursor;
    return fCursor < fDocs->Count();
}

IFirestoreDocumentPtr TFirestoreDocsEnumerator::Current() const
{
    // Covers both ends, -1 before the first MoveNext and Count after the last one, where Document
    // would raise.
    if (fCursor < 0 || fCursor >= fDocs->Count())
        return nullptr;
    return fDocs->Document(fCursor);
}
