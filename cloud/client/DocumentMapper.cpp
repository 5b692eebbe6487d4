/*
 * Copies the mapped fields of a TFirestoreDocument descendant into Firestore value JSON and back,
 * steered by the TMapperClass tables. SaveFields and LoadFields walk from the class up through its
 * ancestors. On saving, a field's Get accessor yields a TMapperValue that the helpers turn into
 * JSON; on loading, they build a TMapperValue from the JSON and Set writes it to the object.
 * Arrays and records call each other's helpers, so they can nest. Both walks need the same
 * options, since these decide the stored names, the form of enumerations and which fields are left
 * out.
 */
#include "cloud/client/DocumentMapper.h"

#include "base/DateTimeBase.h"
#include "cloud/client/Document.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Indexed by the ordinal of TTypeKind, so the order must match the enumeration exactly. A kind
// added in the middle of one list only would shift the names in the error messages.
const char *const KindNames[] = {"tkUnknown", "tkInteger",   "tkChar",    "tkEnumeration", "tkFloat",
                                 "tkString",  "tkSet",       "tkClass",   "tkMethod",      "tkWChar",
                                 "tkLString", "tkWString",   "tkVariant", "tkArray",       "tkRecord",
                                 "tkInterface", "tkInt64",   "tkDynArray", "tkUString",    "tkClassRef",
                                 "tkPointer", "tkProcedure", "tkMRecord"};

// Windows-1252 at 0x80 to 0x9F; the five unassigned bytes map to the control characters of the
// same code, as the system's converter does.
const char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Operation names quoted in the error messages. Helpers that serve several callers get one as a
// parameter, so that the message tells which path failed.
const QString SaveOp = QStringLiteral("TFirestoreDocument.SaveObjectToDocument");
const QString LoadOp = QStringLiteral("TFirestoreDocument.LoadObjectFromDoc");
const QString DynArrToFSArrOp = QStringLiteral("TFirestoreDocument.DynArrToFSArr");
const QString ArrayToFSArrOp = QStringLiteral("TFirestoreDocument.ArrayToFSArr");
const QString MapToFSMapOp = QStringLiteral("TFirestoreDocument.MapToFSMap");
const QString EnumToI64Op = QStringLiteral("TFirestoreDocument.EnumToI64");
const QString DynArrayToValOp = QStringLiteral("TFirestoreDocument.DynArrayToVal");
const QString ArrayToValOp = QStringLiteral("TFirestoreDocument.ArrayToVal");
const QString RecordToValOp = QStringLiteral("TFirestoreDocument.RecordToVal");

// Being noreturn, it may end a switch case or a function that returns a value without a break or
// return after it; IntegerMember and the refused kinds in SaveFields rely on this.
[[noreturn]] void Raise(const QString &msg) { throw EFirestoreDocument(msg); }

// A broken descriptor table is a programming error, not bad data.
void MapperAssert(bool Condition, const char *Text)
{
    if (!Condition)
        throw std::logic_error(Text);
}

QString Kind(const TMapperType &t) { return TypeKindName(t.Kind); }

// Kinds that fit into a single Firestore value. Sets belong here because they are stored as one
// comma-separated string, and date-times because they are tkFloat with a special type name. A new
// kind added here also needs a case in ScalarToJSON, ScalarFromJSON and IsDefault, whose default
// branches treat it as text.
bool IsScalar(TTypeKind k)
{
    switch (k) {
    case tkInteger:
    case tkInt64:
    case tkEnumeration:
    case tkFloat:
    case tkSet:
    case tkChar:
    case tkWChar:
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        return true;
    default:
        return false;
    }
}

bool IsText(TTypeKind k)
{
    return k == tkChar || k == tkWChar || k == tkString || k == tkLString || k == tkWString || k == tkUString;
}

// Asked by both walks, so a field that is not saved under these options is not overwritten on
// loading either.
bool Suppressed(TMemberVisibility v, TOTDMapperOptions o)
{
    switch (v) {
    case mvPrivate:
        return o.Contains(omSupressSavePrivateFields);
    case mvProtected:
        return o.Contains(omSupressSaveProtectedFields);
    case mvPublic:
        return o.Contains(omSupressSavePublicFields);
    case mvPublished:
        return o.Contains(omSupressSavePublishedFields);
    }
    return false;
}

// The key under which a class field is stored. With omEliminateFieldPrefixF one leading letter is
// cut, whatever its case: "fCount" becomes "Count". Only that letter is tested, so "Flag" becomes
// "lag", and "fX" and "X" in one class would share a key.
QString StoredName(const QString &name, TOTDMapperOptions o)
{
    if (o.Contains(omEliminateFieldPrefixF) && name.startsWith(QLatin1Char('F'), Qt::CaseInsensitive))
        return name.mid(1);
    return name;
}

// Tells whether a scalar equals the value that loading gives a field absent from the document.
// That match is what lets SaveFields leave it out under omSupressSaveDefVal without changing the
// object after a round trip.
bool IsDefault(const TMapperType &t, const TMapperValue &v)
{
    switch (t.Kind) {
    case tkInteger:
    case tkInt64:
    case tkEnumeration:
        return v.Ordinal == 0;
    case tkFloat:
        // A UTC date-time has no numeric zero to compare, as its Get accessor fills only Stamp; an
        // unset one shows as an invalid QDateTime.
        return t.Utc ? !v.Stamp.isValid() : v.Float == 0;
    case tkSet:
        return v.Members.empty();
    default:
        return IsText(t.Kind) && v.Text.isEmpty();
    }
}

// Checks that the ordinal names a member and returns it unchanged. With three names, 0 to 2 pass,
// while 3 and -1 raise.
qint64 EnumToI64(const QString &fieldName, const TMapperType &t, qint64 ordinal)
{
    if (ordinal < 0 || ordinal >= t.Names.size())
        Raise(QStringLiteral("%1: Field value not accessible in %2").arg(fieldName, EnumToI64Op));
    return ordinal;
}

// Joins the members in ordinal order whatever the order in v.Members. For the names a, b, c and
// the ordinals 0 and 2 the result is "a,c" with omSaveEnumAsString and "0,2" without. An empty set
// gives an empty string.
QString SetToStr(const TMapperType &t, const TMapperValue &v, TOTDMapperOptions o)
{
    MapperAssert(t.Kind == tkSet, "Not set type as expected");
    MapperAssert(t.Element != nullptr, "CompType missing in SetToStr");
    const TMapperType &member = *t.Element;
    QStringList parts;
    // Running over the names rather than over v.Members means that an ordinal without a name is
    // dropped here, where a single enumeration would raise.
    for (int ord = 0; ord < member.Names.size(); ++ord) {
        if (std::find(v.Members.begin(), v.Members.end(), ord) == v.Members.end())
            continue;
        parts << (o.Contains(omSaveEnumAsString) ? member.Names.at(ord) : QString::number(ord));
    }
    return parts.join(QLatin1Char(','));
}

// ---------------------------------------------------------------- saving

TJSON ScalarToJSON(const QString &fieldName, const TMapperType &t, const TMapperValue &v, TOTDMapperOptions o)
{
    // Callers check IsScalar first, so the default branch sees only character and string kinds.
    switch (t.Kind) {
    case tkInteger:
    case tkInt64:
        return TFirestoreValue::SetInteger(v.Ordinal);
    case tkEnumeration:
        // The range check in EnumToI64 has to come before the lookup, because QStringList::at must
        // not be called with an index outside the list.
        if (o.Contains(omSaveEnumAsString))
            return TFirestoreValue::SetString(t.Names.at(int(EnumToI64(fieldName, t, v.Ordinal))));
        return TFirestoreValue::SetInteger(EnumToI64(fieldName, t, v.Ordinal));
    case tkFloat:
        // A UTC stamp is passed on as it is; a TDateTime number is first converted from local
        // time.
        if (t.IsDateTime())
            return TFirestoreValue::SetTimeStamp(t.Utc ? v.Stamp : DateTimeToQt(v.Float));
        return TFirestoreValue::SetDouble(v.Float);
    case tkSet:
        return TFirestoreValue::SetString(SetToStr(t, v, o));
    default:
        return TFirestoreValue::SetString(v.Text);
    }
}

// Declared ahead because records and arrays call each other: an array may hold records, and a
// record may have array fields.
TJSON MapToFSMap(const TMapperType &t, const TMapperValue &v, TOTDMapperOptions o);

TJSON ArrayToFSArr(const QString &fieldName, const TMapperType &t, const TMapperValue &v, TOTDMapperOptions o,
                   const QString &op)
{
    MapperAssert(t.Element != nullptr, "Element type missing in array");
    const TMapperType &e = *t.Element;
    // Only an array directly inside an array is refused. An array of records that have array
    // fields passes, since MapToFSMap starts a new ArrayToFSArr call for each such field with the
    // record's map in between.
    if (e.Kind == tkArray || e.Kind == tkDynArray)
        Raise(QStringLiteral("%1: array of array not supported by Firestore").arg(fieldName));
    if (!IsScalar(e.Kind) && e.Kind != tkRecord)
        Raise(QStringLiteral("%1: array type %2 not yet supported in %3").arg(fieldName, Kind(e), op));
    std::vector<TJSON> values;
    values.reserve(v.Items.size());
    for (const TMapperValue &item : v.Items)
        values.push_back(e.Kind == tkRecord ? MapToFSMap(e, item, o) : ScalarToJSON(fieldName, e, item, o));
    return TFirestoreValue::SetArray(std::move(values));
}

// A record's fields under their declared names: no prefix removal, no default skipping.
TJSON MapToFSMap(const TMapperType &t, const TMapperValue &v, TOTDMapperOptions o)
{
    std::vector<TFirestoreValue::TPair> pairs;
    for (std::size_t i = 0; i < t.Fields.size(); ++i) {
        const TMapperField &f = t.Fields[i];
        // A value with fewer items than the type has fields is filled up with empty values, so the
        // map still gets an entry for the field: 0 for an integer, an empty text for a string.
        const TMapperValue sub = i < v.Items.size() ? v.Items[i] : TMapperValue();
        const TMapperType *ft = f.Type;
        TJSON value;
        // A kind that cannot be stored raises inside a record, even a plain pointer, whereas
        // SaveFields passes over a pointer field of the class without a message.
        if (ft && IsScalar(ft->Kind))
            value = ScalarToJSON(f.Name, *ft, sub, o);
        else if (ft && ft->Kind == tkRecord)
            value = MapToFSMap(*ft, sub, o);
        else if (ft && ft->Kind == tkArray)
            value = ArrayToFSArr(f.Name, *ft, sub, o, ArrayToFSArrOp);
        else if (ft && ft->Kind == tkDynArray)
            value = ArrayToFSArr(f.Name, *ft, sub, o, DynArrToFSArrOp);
        else
            Raise(QStringLiteral("%1: record sub type %2 not yet supported in %3")
                      .arg(f.Name, ft ? Kind(*ft) : TypeKindName(tkUnknown), MapToFSMapOp));
        pairs.emplace_back(f.Name.toStdString(), value);
    }
    return TFirestoreValue::SetMap(pairs);
}

// ---------------------------------------------------------------- loading

[[noreturn]] void EnumOutOfRange(const QString &fieldName, const QString &value, const QString &op)
{
    Raise(QStringLiteral("%1: Enum value %2 out of range in %3").arg(fieldName, value, op));
}

// Gives 0 when the field is absent or has no integerValue; text there that is not a number raises
// in IntegerMember.
qint64 ReadInt(const QString &fieldName, const TJSON *val, bool is64)
{
    const std::optional<qint64> v = val ? DocumentMapper::IntegerMember(*val, fieldName) : std::nullopt;
    if (!v)
        return 0;
    // A 32-bit field keeps only the low 32 bits of a larger number: 4294967297 is loaded as 1.
    return is64 ? *v : qint64(int(*v));
}

// Anything but a string under "stringValue" reads as empty text instead of raising, unlike
// IntegerMember, which refuses a malformed member.
QString ReadString(const TJSON *val)
{
    if (!val || !val->is_object())
        return QString();
    auto it = val->find("stringValue");
    return it != val->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// val is the value object or nullptr when the document has no such field.
TMapperValue ScalarFromJSON(const QString &fieldName, const TMapperType &t, const TJSON *val, TOTDMapperOptions o,
                            const QString &op)
{
    // Starts out as the default value, so branches that find nothing usable leave 0, a null stamp,
    // no members or empty text.
    TMapperValue v;
    switch (t.Kind) {
    case tkInteger:
        v.Ordinal = ReadInt(fieldName, val, false);
        break;
    case tkInt64:
        v.Ordinal = ReadInt(fieldName, val, true);
        break;
    case tkEnumeration:
        // A value that names no member is refused: it would be an invalid value in the object.
        if (o.Contains(omSaveEnumAsString)) {
            // An absent field gives ordinal 0, the first member. A field that is present but has
            // no stringValue goes on with an empty name and is refused below unless a member has
            // that name.
            if (!val)
                break;
            const QString name = ReadString(val);
            int ord = -1;
            // Names are compared without regard to case, and the first match wins, so names that
            // differ only in case would all load as the lowest ordinal.
            for (int i = 0; i < t.Names.size() && ord < 0; ++i)
                if (t.Names.at(i).compare(name, Qt::CaseInsensitive) == 0)
                    ord = i;
            if (ord < 0)
                EnumOutOfRange(fieldName, name, op);
            v.Ordinal = ord;
        } else {
            // Read as 64 bits so that the range check sees the full number. Narrowed to 32 bits
            // first, 4294967297 would turn into 1 and pass as a valid member.
            v.Ordinal = ReadInt(fieldName, val, true);
            if (v.Ordinal < 0 || v.Ordinal >= t.Names.size())
                EnumOutOfRange(fieldName, QString::number(v.Ordinal), op);
        }
        break;
    case tkFloat:
        if (t.IsDateTime()) {
            if (val && val->is_object() && val->contains("timestampValue") && val->at("timestampValue").is_string()) {
                const QDateTime utc = TFirebaseHelpers::DecodeRFC3339DateTime(
                    QString::fromStdString(val->at("timestampValue").get<std::string>()));
                if (utc.isValid()) {
                    // Both forms are filled because the accessor behind the type reads just one of
                    // them: a QDateTime member takes Stamp, a TDateTime member takes Float in
                    // local time.
                    v.Stamp = utc;
                    v.Float = QtToDateTime(utc.toLocalTime());
                }
            }
        } else if (val && val->is_object()) {
            auto it = val->find("doubleValue");
            // A JSON number without a fraction is accepted too, so 3 loads as 3.0.
            if (it != val->end() && it->is_number())
                v.Float = it->get<double>();
        }
        break;
    case tkSet: {
        MapperAssert(t.Element != nullptr, "CompType missing in SetToStr");
        const TMapperType &member = *t.Element;
        // Splits the text that SetToStr wrote. Skipping empty parts makes an absent field or an
        // empty text an empty set. Names are not trimmed, so a blank after a comma would keep a
        // name from matching.
        for (const QString &part : ReadString(val).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            int ord = -1;
            if (o.Contains(omSaveEnumAsString)) {
                for (int i = 0; i < member.Names.size() && ord < 0; ++i)
                    if (member.Names.at(i).compare(part, Qt::CaseInsensitive) == 0)
                        ord = i;
            } else {
                bool ok = false;
                ord = part.toInt(&ok);
                if (!ok)
                    ord = 0;
            }
            // Unknown names and numbers outside the member type are left out.
            if (ord >= 0 && ord < member.Names.size() && ord <= 255 &&
                std::find(v.Members.begin(), v.Members.end(), ord) == v.Members.end())
                v.Members.push_back(ord);
        }
        // Restores the ascending order that TMapperValue promises for Members, as the text may
        // list them differently: "2,0" becomes 0, 2.
        std::sort(v.Members.begin(), v.Members.end());
        break;
    }
    case tkChar:
    case tkWChar:
        // Keeps one UTF-16 unit, as the member holds a single character. Empty text becomes the
        // null character in the accessor.
        v.Text = ReadString(val).left(1);
        break;
    default:
        v.Text = ReadString(val);
        break;
    }
    return v;
}

// Declared ahead for the same mutual recursion as on the saving side.
TMapperValue RecordToVal(const QString &fieldName, const TMapperType &t, const TJSON *val, TOTDMapperOptions o);

// Builds one item for each received value, in order. A dynamic array takes any number of them; a
// static one needs exactly Count.
TMapperValue ArrayToVal(const QString &fieldName, const TMapperType &t, const std::vector<TJSON> &values,
                        TOTDMapperOptions o)
{
    MapperAssert(t.Element != nullptr, "Element type missing in array");
    const bool dynamic = t.Kind == tkDynArray;
    // Checked before any element is converted. An absent field arrives here as an empty list, so
    // it raises for a static array of three elements but gives an empty dynamic array.
    if (!dynamic && int(values.size()) != t.Count)
        Raise(QStringLiteral("Number of received array elements %1 does not fit to document %2")
                  .arg(values.size())
                  .arg(t.Count));
    const TMapperType &e = *t.Element;
    if (!IsScalar(e.Kind) && e.Kind != tkRecord) {
        if (dynamic)
            Raise(QStringLiteral("%1: dyn-array type %2 not yet supported in %3").arg(fieldName, Kind(e), DynArrayToValOp));
        Raise(QStringLiteral("%1: array type %2 not yet supported in %3").arg(fieldName, Kind(e), ArrayToValOp));
    }
    TMapperValue v;
    for (const TJSON &value : values)
        v.Items.push_back(e.Kind == tkRecord
                              ? RecordToVal(fieldName, e, &value, o)
                              : ScalarFromJSON(fieldName, e, &value, o, dynamic ? DynArrayToValOp : ArrayToValOp));
    return v;
}

// Turns an absent field into an empty list, which keeps the null check out of ArrayToVal.
std::vector<TJSON> ArrayValuesOf(const TJSON *val)
{
    return val ? TFirestoreValue::GetArrayValues(*val) : std::vector<TJSON>();
}

// Reads a record from the "fields" object inside "mapValue". Items are appended in declared order,
// which the record's Set accessor relies on, as it pairs items and fields by index.
TMapperValue RecordToVal(const QString &fieldName, const TMapperType &t, const TJSON *val, TOTDMapperOptions o)
{
    const TJSON *fields = nullptr;
    if (val && val->is_object()) {
        auto map = val->find("mapValue");
        if (map != val->end() && map->is_object()) {
            auto f = map->find("fields");
            if (f != map->end() && f->is_object())
                fields = &*f;
        }
    }
    const int count = fields ? int(fields->size()) : 0;
    // Extra fields in the document are tolerated, missing ones are not: a record with X and Y
    // raises when only X arrives. This also guards the loop below against a null fields pointer,
    // since a missing map counts as 0 and passes only for a record without fields, where the loop
    // body does not run.
    if (count < int(t.Fields.size()))
        Raise(QStringLiteral("%1: record %2 to less fields in the Firestore %3, (expected: %4)")
                  .arg(RecordToValOp, fieldName)
                  .arg(count)
                  .arg(t.Fields.size()));
    TMapperValue v;
    for (const TMapperField &f : t.Fields) {
        const TJSON *sub = nullptr;
        // Looks for the key without regard to case. The count check does not prove that the names
        // match, so sub may stay null; a scalar then gets its default, while a nested record with
        // fields raises.
        for (auto it = fields->begin(); it != fields->end() && !sub; ++it)
            if (QString::fromStdString(it.key()).compare(f.Name, Qt::CaseInsensitive) == 0)
                sub = &it.value();
        const TMapperType *ft = f.Type;
        if (ft && IsScalar(ft->Kind))
            v.Items.push_back(ScalarFromJSON(f.Name, *ft, sub, o, RecordToValOp));
        else if (ft && ft->Kind == tkRecord)
            v.Items.push_back(RecordToVal(f.Name, *ft, sub, o));
        else if (ft && (ft->Kind == tkArray || ft->Kind == tkDynArray))
            v.Items.push_back(ArrayToVal(f.Name, *ft, ArrayValuesOf(sub), o));
        else
            Raise(QStringLiteral("%1.%2: record type %3 not yet supported in %4")
                      .arg(fieldName, f.Name, ft ? Kind(*ft) : TypeKindName(tkUnknown), RecordToValOp));
    }
    return v;
}

} // namespace

// ---------------------------------------------------------------- public parts

QString TypeKindName(TTypeKind Kind)
{
    // A number outside the table, such as one cast from an integer, is answered with "tkUnknown"
    // instead of reading past the end.
    const int i = int(Kind);
    if (i < 0 || i >= int(sizeof(KindNames) / sizeof(KindNames[0])))
        return QStringLiteral("tkUnknown");
    return QLatin1String(KindNames[i]);
}

// Bytes outside 0x80 to 0x9F have the same code in Unicode and are taken over directly. Byte 0x80
// uses table entry 0 and becomes U+20AC.
QString AnsiToUnicode(const std::string &Ansi)
{
    QString s;
    s.reserve(int(Ansi.size()));
    // The loop variable must be unsigned: where char is signed, byte 0x80 would be negative, fail
    // the range test and lead to a wrong character.
    for (unsigned char c : Ansi)
        s += (c >= 0x80 && c <= 0x9F) ? QChar(Cp1252High[c - 0x80]) : QChar(c);
    return s;
}

// The reverse of AnsiToUnicode: U+20AC is found at table entry 0 and gives byte 0x80. Each UTF-16
// unit yields exactly one byte, so a character made of a surrogate pair becomes two question
// marks. The accessor for char depends on this when it takes the front of a one-character result.
std::string UnicodeToAnsi(const QString &Text)
{
    std::string out;
    out.reserve(std::size_t(Text.size()));
    for (QChar ch : Text) {
        const char16_t u = ch.unicode();
        char b = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b = char(u);
        } else {
            for (int i = 0; i < 32; ++i)
                if (Cp1252High[i] == u) {
                    b = char(0x80 + i);
                    break;
                }
        }
        out.push_back(b);
    }
    return out;
}

// Like the functions below, returns a static created on the first call. Tables keep the bare
// pointer in Type or Element, so the object has to outlive them and must not be a temporary.
const TMapperType *TMapperType::Integer()
{
    static const TMapperType t = Of(tkInteger, QStringLiteral("Integer"));
    return &t;
}
const TMapperType *TMapperType::Int64()
{
    static const TMapperType t = Of(tkInt64, QStringLiteral("Int64"));
    return &t;
}
// A bool is mapped as an enumeration, so it is stored as the integer 0 or 1, or as "False" or
// "True" with omSaveEnumAsString. The order of the names matters, as the accessor gives 1 for
// true.
const TMapperType *TMapperType::Boolean()
{
    static const TMapperType t = Enumeration(QStringLiteral("Boolean"), {QStringLiteral("False"), QStringLiteral("True")});
    return &t;
}
// Single, Double and Extended differ in name only; all three travel as a double in TMapperValue
// and are stored in the same way.
const TMapperType *TMapperType::Single()
{
    static const TMapperType t = Of(tkFloat, QStringLiteral("Single"));
    return &t;
}
const TMapperType *TMapperType::Double()
{
    static const TMapperType t = Of(tkFloat, QStringLiteral("Double"));
    return &t;
}
const TMapperType *TMapperType::Extended()
{
    static const TMapperType t = Of(tkFloat, QStringLiteral("Extended"));
    return &t;
}
// The name is what counts here: IsDateTime compares it, so a tkFloat type with another name would
// be stored as a plain number.
const TMapperType *TMapperType::DateTime()
{
    static const TMapperType t = Of(tkFloat, QStringLiteral("TDateTime"));
    return &t;
}
// Shares the name "TDateTime" so that IsDateTime holds; the Utc flag then selects Stamp instead of
// Float when saving and when testing for the default.
const TMapperType *TMapperType::DateTimeUTC()
{
    static const TMapperType t = [] {
        TMapperType d = Of(tkFloat, QStringLiteral("TDateTime"));
        d.Utc = true;
        return d;
    }();
    return &t;
}
const TMapperType *TMapperType::UString()
{
    static const TMapperType t = Of(tkUString, QStringLiteral("string"));
    return &t;
}
// The accessor has already decoded the bytes to Unicode, so the mapper handles this kind like any
// other text.
const TMapperType *TMapperType::LString()
{
    static const TMapperType t = Of(tkLString, QStringLiteral("AnsiString"));
    return &t;
}
const TMapperType *TMapperType::WChar()
{
    static const TMapperType t = Of(tkWChar, QStringLiteral("Char"));
    return &t;
}
const TMapperType *TMapperType::Char()
{
    static const TMapperType t = Of(tkChar, QStringLiteral("AnsiChar"));
    return &t;
}
// Exists so that a table can name such a field; both walks raise on it unless its visibility is
// suppressed.
const TMapperType *TMapperType::Variant()
{
    static const TMapperType t = Of(tkVariant, QStringLiteral("Variant"));
    return &t;
}

// The position in Names is the ordinal, so the C++ enumeration has to start at 0 and have no gaps.
// A value beyond the list raises on saving and on loading.
TMapperType TMapperType::Enumeration(const QString &Name, const QStringList &Names)
{
    TMapperType t = Of(tkEnumeration, Name);
    t.Names = Names;
    return t;
}

TMapperType TMapperType::Record(const QString &Name, std::vector<TMapperField> Fields)
{
    TMapperType t = Of(tkRecord, Name);
    t.Fields = std::move(Fields);
    return t;
}

// Sets only the kind and the name. Array and set types need Element filled in afterwards, and
// static arrays also Count; without Element the mapper throws std::logic_error.
TMapperType TMapperType::Of(TTypeKind Kind, const QString &Name)
{
    TMapperType t;
    t.Kind = Kind;
    t.Name = Name;
    return t;
}

namespace DocumentMapper {

std::optional<qint64> IntegerMember(const TJSON &ValueObject, const QString &Name)
{
    if (!ValueObject.is_object())
        return std::nullopt;
    auto it = ValueObject.find("integerValue");
    if (it == ValueObject.end())
        return std::nullopt;
    // A JSON number with a fraction part, even 3.0, is not an integer to the JSON library and ends
    // in the exception below.
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_string()) {
        bool ok = false;
        // The conversion also fails on overflow: "9223372036854775808", one above the largest
        // qint64, raises instead of wrapping.
        const qint64 v = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
        if (ok)
            return v;
    }
    Raise(QStringLiteral("%1: integerValue is not a whole number").arg(Name));
}

// Adds or updates fields only. A field skipped for its visibility, kind or default value is not
// removed from Doc here, so an earlier entry under that name stays.
void SaveFields(TFirestoreDocument &Doc, const TMapperClass *Class, TOTDMapperOptions Options)
{
    // The accessors cast the void pointer back to TFirestoreDocument before going down to the
    // class. It must therefore be made from exactly that base, as the address of the derived
    // object may differ.
    const void *owner = static_cast<const TFirestoreDocument *>(&Doc);
    // The class's own fields first, then those of its mapped ancestors.
    for (const TMapperClass *c = Class; c; c = c->Parent) {
        for (const TMapperField &f : c->Fields) {
            // Tested before the type, so a suppressed field may have no type or an unsupported one
            // without raising.
            if (Suppressed(f.Visibility, Options))
                continue;
            if (!f.Type)
                Raise(QStringLiteral("%1: Fieldtype not accessible in %2").arg(f.Name, SaveOp));
            const TMapperType &t = *f.Type;
            // Used as the key in the document only; the error messages keep the declared name.
            const QString name = StoredName(f.Name, Options);
            switch (t.Kind) {
            case tkClass:
            case tkVariant:
            case tkInterface:
                Raise(QStringLiteral("%1: Type %2 not yet supported in %3").arg(f.Name, Kind(t), SaveOp));
            case tkArray:
                Doc.AddOrUpdateField(name, ArrayToFSArr(f.Name, t, f.Get(owner), Options, ArrayToFSArrOp));
                break;
            case tkDynArray:
                Doc.AddOrUpdateField(name, ArrayToFSArr(f.Name, t, f.Get(owner), Options, DynArrToFSArrOp));
                break;
            case tkRecord:
                Doc.AddOrUpdateField(name, MapToFSMap(t, f.Get(owner), Options));
                break;
            default:
                if (IsScalar(t.Kind)) {
                    const TMapperValue v = f.Get(owner);
                    // An enumeration stored by name is written even at ordinal 0, so its first
                    // member stays visible in the document. Arrays and records have cases of their
                    // own above and are not tested for defaults either.
                    const bool enumByName = t.Kind == tkEnumeration && Options.Contains(omSaveEnumAsString);
                    if (Options.Contains(omSupressSaveDefVal) && !enumByName && IsDefault(t, v))
                        break;
                    Doc.AddOrUpdateField(name, ScalarToJSON(f.Name, t, v, Options));
                }
                // Method pointers, class references, pointers, procedures: not stored.
                break;
            }
        }
    }
}

// Overwrites each mapped field of a supported kind, also when the document lacks it: a scalar then
// falls back to its default instead of keeping the object's old value.
void LoadFields(TFirestoreDocument &Doc, const TMapperClass *Class, TOTDMapperOptions Options)
{
    void *owner = static_cast<TFirestoreDocument *>(&Doc);
    for (const TMapperClass *c = Class; c; c = c->Parent) {
        for (const TMapperField &f : c->Fields) {
            if (Suppressed(f.Visibility, Options))
                continue;
            if (!f.Type)
                Raise(QStringLiteral("%1: Fieldtype not accessible in %2").arg(f.Name, LoadOp));
            const TMapperType &t = *f.Type;
            const QString name = StoredName(f.Name, Options);
            const TJSON *val = Doc.FieldByName(name);
            switch (t.Kind) {
            case tkClass:
            case tkVariant:
            case tkInterface:
                Raise(QStringLiteral("%1: Type %2 not yet supported in %3").arg(f.Name, Kind(t), LoadOp));
            case tkArray:
            case tkDynArray:
                // The value is built completely before Set is called, so a failure leaves this
                // field untouched, though fields handled earlier keep their new values.
                f.Set(owner, ArrayToVal(f.Name, t, ArrayValuesOf(val), Options));
                break;
            case tkRecord:
                f.Set(owner, RecordToVal(f.Name, t, val, Options));
                break;
            default:
                // Kinds that saving passed over, such as pointers and callbacks, keep what the
                // object holds.
                if (IsScalar(t.Kind))
                    f.Set(owner, ScalarFromJSON(f.Name, t, val, Options, LoadOp));
                break;
            }
        }
    }
}

} // namespace DocumentMapper
