#pragma once
// The object-document mapper's descriptions of mapped fields. C++ has no run-time type
// information of fields, so a class derived from TFirestoreDocument declares its fields once, in
// declared order, in a table of TMapperField entries (name, visibility, type, accessor) and
// returns it from MapperClass(). A record (a struct stored as a map value) declares its fields
// the same way in a static MapperType(). The mapper walks these tables when it saves an object
// into its document and when it loads it from a received one.
//
//   struct TPos { int X = 0; int Y = 0;
//       static const TMapperType *MapperType() {
//           static const TMapperType t = TMapperType::Record("TPos",
//               {MapRecordField("X", &TPos::X), MapRecordField("Y", &TPos::Y)});
//           return &t; } };
//   class TMyDoc : public TFirestoreDocument { ...
//       const TMapperClass *MapperClass() const override {
//           static const TMapperClass c{"TMyDoc", nullptr, {
//               MapField("fCount", mvPrivate, &TMyDoc::fCount),
//               MapField("Stamp", mvPublic, &TMyDoc::Stamp, TMapperType::DateTime()),
//               MapField("Pos", mvPublic, &TMyDoc::Pos)}};
//           return &c; } };
//
// Enumerations name their members by specialising TMapperEnum; sets of them are TMapperSet.
// A QDateTime member is a date-time kept in UTC: stored as a time stamp value without a detour
// through local time (which is ambiguous in the hour the clocks go back).
#include "cloud/client/FirestoreInterfaces.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

class TFirestoreDocument;

// Kinds of field types; their names ("tkClass", ...) appear in the mapper's messages.
enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
    tkClassRef,
    tkPointer,
    tkProcedure,
    tkMRecord
};
QString TypeKindName(TTypeKind Kind);

enum TMemberVisibility { mvPrivate, mvProtected, mvPublic, mvPublished };

// A field's value on its way between the object and the document.
struct TMapperValue {
    qint64 Ordinal = 0;               // integers and enumerations
    double Float = 0;                 // floats, TDateTime
    QDateTime Stamp;                  // UTC date-times (QDateTime members); null when not set
    QString Text;                     // characters and strings (ANSI ones already decoded)
    std::vector<int> Members;         // sets: the members' ordinals, ascending
    std::vector<TMapperValue> Items;  // arrays: the elements; records: the fields in declared order
};

struct TMapperType;

struct TMapperField {
    QString Name;
    TMemberVisibility Visibility = mvPublic;
    // nullptr: the table names the field but gives no type (the mapper refuses it).
    const TMapperType *Type = nullptr;
    // The owner is the TFirestoreDocument for class fields and the struct for record fields.
    std::function<TMapperValue(const void *Owner)> Get;
    std::function<void(void *Owner, const TMapperValue &Value)> Set;
};

struct TMapperType {
    TTypeKind Kind = tkUnknown;
    QString Name;                          // "Integer", "Double", "TDateTime", the enumeration's name, ...
    QStringList Names;                     // enumerations: the member names by ordinal
    const TMapperType *Element = nullptr;  // arrays: the element type; sets: the member type
    int Count = 0;                         // static arrays: the number of elements
    bool Utc = false;                      // date-times: a QDateTime in UTC rather than a TDateTime
    std::vector<TMapperField> Fields;      // records

    bool IsDateTime() const { return Kind == tkFloat && Name == QLatin1String("TDateTime"); }

    static const TMapperType *Integer();
    static const TMapperType *Int64();
    static const TMapperType *Boolean();
    static const TMapperType *Single();
    static const TMapperType *Double();
    static const TMapperType *Extended();
    // A double that holds the program's TDateTime (local time); stored as a time stamp value.
    static const TMapperType *DateTime();
    // A QDateTime kept in UTC; stored as a time stamp value like DateTime(), its default is null.
    static const TMapperType *DateTimeUTC();
    static const TMapperType *UString();
    // A std::string in the ANSI code page (Windows-1252).
    static const TMapperType *LString();
    static const TMapperType *WChar();
    static const TMapperType *Char();
    static const TMapperType *Variant();

    static TMapperType Enumeration(const QString &Name, const QStringList &Names);
    static TMapperType Record(const QString &Name, std::vector<TMapperField> Fields);
    static TMapperType Of(TTypeKind Kind, const QString &Name);
};

// The mapped fields that one class declares; Parent is the mapped ancestor's table, nullptr when
// the class derives from TFirestoreDocument directly.
struct TMapperClass {
    QString Name;
    const TMapperClass *Parent = nullptr;
    std::vector<TMapperField> Fields;
};

// Windows-1252, the ANSI code page of the stored texts of ANSI string fields.
QString AnsiToUnicode(const std::string &Ansi);
// Characters outside the code page become "?".
std::string UnicodeToAnsi(const QString &Text);

// A set of members of an enumeration E (ordinals 0 to 255).
template <class E>
class TMapperSet {
public:
    TMapperSet() = default;
    TMapperSet(std::initializer_list<E> Members)
    {
        for (E m : Members)
            Include(m);
    }
    void Include(E m) { fBits.set(std::size_t(m)); }
    void Exclude(E m) { fBits.reset(std::size_t(m)); }
    bool Contains(E m) const { return fBits.test(std::size_t(m)); }
    bool IsEmpty() const { return fBits.none(); }
    bool operator==(const TMapperSet &o) const { return fBits == o.fBits; }
    bool operator!=(const TMapperSet &o) const { return fBits != o.fBits; }
    const std::bitset<256> &Bits() const { return fBits; }
    std::bitset<256> &Bits() { return fBits; }

private:
    std::bitset<256> fBits;
};

// Specialise with a static Type() giving TMapperType::Enumeration(name, member names).
template <class E>
struct TMapperEnum;

// ---------------------------------------------------------------- storage traits

template <class T, class Enable = void>
struct TMapperTraits;

// Kinds the mapper does not store or refuses: they carry no value.
template <TTypeKind Kind>
struct TMapperNoValueTraits {
    static const TMapperType *Type()
    {
        static const TMapperType t = TMapperType::Of(Kind, TypeKindName(Kind));
        return &t;
    }
    template <class T>
    static TMapperValue Get(const T &) { return {}; }
    template <class T>
    static void Set(T &, const TMapperValue &) {}
};

template <>
struct TMapperTraits<int> {
    static const TMapperType *Type() { return TMapperType::Integer(); }
    static TMapperValue Get(const int &v) { TMapperValue r; r.Ordinal = v; return r; }
    static void Set(int &v, const TMapperValue &x) { v = int(x.Ordinal); }
};

template <class T>
struct TMapperTraits<T, std::enable_if_t<std::is_integral<T>::value && std::is_signed<T>::value && sizeof(T) == 8>> {
    static const TMapperType *Type() { return TMapperType::Int64(); }
    static TMapperValue Get(const T &v) { TMapperValue r; r.Ordinal = v; return r; }
    static void Set(T &v, const TMapperValue &x) { v = T(x.Ordinal); }
};

template <>
struct TMapperTraits<bool> {
    static const TMapperType *Type() { return TMapperType::Boolean(); }
    static TMapperValue Get(const bool &v) { TMapperValue r; r.Ordinal = v ? 1 : 0; return r; }
    static void Set(bool &v, const TMapperValue &x) { v = x.Ordinal != 0; }
};

template <class T>
struct TMapperTraits<T, std::enable_if_t<std::is_floating_point<T>::value>> {
    static const TMapperType *Type()
    {
        if (std::is_same<T, float>::value)
            return TMapperType::Single();
        if (std::is_same<T, double>::value)
            return TMapperType::Double();
        return TMapperType::Extended();
    }
    static TMapperValue Get(const T &v) { TMapperValue r; r.Float = double(v); return r; }
    static void Set(T &v, const TMapperValue &x) { v = T(x.Float); }
};

template <>
struct TMapperTraits<QString> {
    static const TMapperType *Type() { return TMapperType::UString(); }
    static TMapperValue Get(const QString &v) { TMapperValue r; r.Text = v; return r; }
    static void Set(QString &v, const TMapperValue &x) { v = x.Text; }
};

template <>
struct TMapperTraits<std::string> {
    static const TMapperType *Type() { return TMapperType::LString(); }
    static TMapperValue Get(const std::string &v) { TMapperValue r; r.Text = AnsiToUnicode(v); return r; }
    static void Set(std::string &v, const TMapperValue &x) { v = UnicodeToAnsi(x.Text); }
};

template <>
struct TMapperTraits<QDateTime> {
    static const TMapperType *Type() { return TMapperType::DateTimeUTC(); }
    static TMapperValue Get(const QDateTime &v)
    {
        TMapperValue r;
        if (v.isValid())
            r.Stamp = v.toUTC();
        return r;
    }
    static void Set(QDateTime &v, const TMapperValue &x) { v = x.Stamp; }
};

template <>
struct TMapperTraits<QChar> {
    static const TMapperType *Type() { return TMapperType::WChar(); }
    static TMapperValue Get(const QChar &v)
    {
        TMapperValue r;
        if (!v.isNull())
            r.Text = QString(v);
        return r;
    }
    static void Set(QChar &v, const TMapperValue &x) { v = x.Text.isEmpty() ? QChar() : x.Text.at(0); }
};

template <>
struct TMapperTraits<char> {
    static const TMapperType *Type() { return TMapperType::Char(); }
    static TMapperValue Get(const char &v)
    {
        TMapperValue r;
        if (v != 0)
            r.Text = AnsiToUnicode(std::string(1, v));
        return r;
    }
    static void Set(char &v, const TMapperValue &x)
    {
        v = x.Text.isEmpty() ? char(0) : UnicodeToAnsi(x.Text.left(1)).front();
    }
};

template <class E>
struct TMapperTraits<E, std::enable_if_t<std::is_enum<E>::value>> {
    static const TMapperType *Type() { return TMapperEnum<E>::Type(); }
    static TMapperValue Get(const E &v) { TMapperValue r; r.Ordinal = qint64(v); return r; }
    static void Set(E &v, const TMapperValue &x) { v = E(x.Ordinal); }
};

template <class E>
struct TMapperTraits<TMapperSet<E>> {
    static const TMapperType *Type()
    {
        static const TMapperType t = [] {
            TMapperType s = TMapperType::Of(tkSet, QStringLiteral("set of ") + TMapperEnum<E>::Type()->Name);
            s.Element = TMapperEnum<E>::Type();
            return s;
        }();
        return &t;
    }
    static TMapperValue Get(const TMapperSet<E> &v)
    {
        TMapperValue r;
        for (int i = 0; i < 256; ++i)
            if (v.Bits().test(std::size_t(i)))
                r.Members.push_back(i);
        return r;
    }
    static void Set(TMapperSet<E> &v, const TMapperValue &x)
    {
        v.Bits().reset();
        for (int m : x.Members)
            if (m >= 0 && m < 256)
                v.Bits().set(std::size_t(m));
    }
};

template <class T, std::size_t N>
struct TMapperTraits<std::array<T, N>> {
    static const TMapperType *Type()
    {
        static const TMapperType t = [] {
            TMapperType a = TMapperType::Of(tkArray, QStringLiteral("array"));
            a.Element = TMapperTraits<T>::Type();
            a.Count = int(N);
            return a;
        }();
        return &t;
    }
    static TMapperValue Get(const std::array<T, N> &v)
    {
        TMapperValue r;
        for (const T &e : v)
            r.Items.push_back(TMapperTraits<T>::Get(e));
        return r;
    }
    static void Set(std::array<T, N> &v, const TMapperValue &x)
    {
        for (std::size_t i = 0; i < N && i < x.Items.size(); ++i)
            TMapperTraits<T>::Set(v[i], x.Items[i]);
    }
};

template <class T>
struct TMapperTraits<std::vector<T>> {
    static const TMapperType *Type()
    {
        static const TMapperType t = [] {
            TMapperType a = TMapperType::Of(tkDynArray, QStringLiteral("dynamic array"));
            a.Element = TMapperTraits<T>::Type();
            return a;
        }();
        return &t;
    }
    static TMapperValue Get(const std::vector<T> &v)
    {
        TMapperValue r;
        for (const T &e : v)
            r.Items.push_back(TMapperTraits<T>::Get(e));
        return r;
    }
    static void Set(std::vector<T> &v, const TMapperValue &x)
    {
        v.assign(x.Items.size(), T());
        for (std::size_t i = 0; i < x.Items.size(); ++i)
            TMapperTraits<T>::Set(v[i], x.Items[i]);
    }
};

template <class T, class = void>
struct THasMapperType : std::false_type {};
template <class T>
struct THasMapperType<T, std::void_t<decltype(T::MapperType())>> : std::true_type {};

// Records: structs with a static MapperType() describing their fields.
template <class R>
struct TMapperTraits<R, std::enable_if_t<THasMapperType<R>::value>> {
    static const TMapperType *Type() { return R::MapperType(); }
    static TMapperValue Get(const R &v)
    {
        TMapperValue r;
        for (const TMapperField &f : R::MapperType()->Fields)
            r.Items.push_back(f.Get(&v));
        return r;
    }
    static void Set(R &v, const TMapperValue &x)
    {
        const std::vector<TMapperField> &fields = R::MapperType()->Fields;
        for (std::size_t i = 0; i < fields.size() && i < x.Items.size(); ++i)
            fields[i].Set(&v, x.Items[i]);
    }
};

// Object references: refused by the mapper (an abstract class counts as an interface).
template <class T>
struct TMapperTraits<T *, std::enable_if_t<std::is_class<T>::value>>
    : TMapperNoValueTraits<std::is_abstract<T>::value ? tkInterface : tkClass> {};
template <class T>
struct TMapperTraits<std::shared_ptr<T>> : TMapperNoValueTraits<std::is_abstract<T>::value ? tkInterface : tkClass> {};
template <class T>
struct TMapperTraits<std::unique_ptr<T>> : TMapperNoValueTraits<std::is_abstract<T>::value ? tkInterface : tkClass> {};
template <>
struct TMapperTraits<QVariant> : TMapperNoValueTraits<tkVariant> {};
// Plain pointers, callbacks and procedure pointers: not stored.
template <class T>
struct TMapperTraits<T *, std::enable_if_t<!std::is_class<T>::value && !std::is_function<T>::value>>
    : TMapperNoValueTraits<tkPointer> {};
template <class T>
struct TMapperTraits<T *, std::enable_if_t<std::is_function<T>::value>> : TMapperNoValueTraits<tkProcedure> {};
template <class F>
struct TMapperTraits<std::function<F>> : TMapperNoValueTraits<tkMethod> {};

// ---------------------------------------------------------------- table entries

// A field of a class derived from TFirestoreDocument. Type defaults to the member's own type; pass
// TMapperType::DateTime() for a TDateTime member.
template <class C, class T>
TMapperField MapField(const QString &Name, TMemberVisibility Visibility, T C::*Member,
                      const TMapperType *Type = TMapperTraits<T>::Type())
{
    TMapperField f;
    f.Name = Name;
    f.Visibility = Visibility;
    f.Type = Type;
    f.Get = [Member](const void *Owner) {
        const C *obj = static_cast<const C *>(static_cast<const TFirestoreDocument *>(Owner));
        return TMapperTraits<T>::Get(obj->*Member);
    };
    f.Set = [Member](void *Owner, const TMapperValue &Value) {
        C *obj = static_cast<C *>(static_cast<TFirestoreDocument *>(Owner));
        TMapperTraits<T>::Set(obj->*Member, Value);
    };
    return f;
}

// A field of a record.
template <class R, class T>
TMapperField MapRecordField(const QString &Name, T R::*Member, const TMapperType *Type = TMapperTraits<T>::Type())
{
    TMapperField f;
    f.Name = Name;
    f.Visibility = mvPublic;
    f.Type = Type;
    f.Get = [Member](const void *Owner) { return TMapperTraits<T>::Get(static_cast<const R *>(Owner)->*Member); };
    f.Set = [Member](void *Owner, const TMapperValue &Value) {
        TMapperTraits<T>::Set(static_cast<R *>(Owner)->*Member, Value);
    };
    return f;
}

// The mapper's two walks; TFirestoreDocument calls them from SaveObjectToDocument and
// LoadObjectFromDocument. Both raise EFirestoreDocument; the object is then partly done.
namespace DocumentMapper {
// The "integerValue" of a value object (a JSON string of digits, as the server writes it, or a
// number); nullopt when the object has none. Raises EFirestoreDocument "%s: integerValue is not a
// whole number" (the name) for anything else.
std::optional<qint64> IntegerMember(const TJSON &ValueObject, const QString &Name);
void SaveFields(TFirestoreDocument &Doc, const TMapperClass *Class, TOTDMapperOptions Options);
void LoadFields(TFirestoreDocument &Doc, const TMapperClass *Class, TOTDMapperOptions Options);
} // namespace DocumentMapper
