#include "cloud/client/JSONReader.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace {

// Objects up to this size are checked for repeated names pair by pair; larger ones by sorting.
constexpr size_t SortFrom = 16;

class TLinearBuilder {
public:
    using number_integer_t = TJSON::number_integer_t;
    using number_unsigned_t = TJSON::number_unsigned_t;
    using number_float_t = TJSON::number_float_t;
    using string_t = TJSON::string_t;
    using binary_t = TJSON::binary_t;
    using TObject = TJSON::object_t;
    using TMember = std::pair<std::string, TJSON>;

    explicit TLinearBuilder(TJSON &Root) : fRoot(Root) {}

    bool null()
    {
        Put(TJSON(nullptr));
        return true;
    }
    bool boolean(bool v)
    {
        Put(TJSON(v));
        return true;
    }
    bool number_integer(number_integer_t v)
    {
        Put(TJSON(v));
        return true;
    }
    bool number_unsigned(number_unsigned_t v)
    {
        Put(TJSON(v));
        return true;
    }
    bool number_float(number_float_t v, const string_t &)
    {
        Put(TJSON(v));
        return true;
    }
    bool string(string_t &v)
    {
        Put(TJSON(std::move(v)));
        return true;
    }
    bool binary(binary_t &v)
    {
        Put(TJSON(std::move(v)));
        return true;
    }

    bool start_object(std::size_t)
    {
        TJSON *slot = Put(TJSON(TJSON::value_t::object));
        fStack.push_back({slot, true, {}});
        return true;
    }
    // The members become the object at once, in a store of their final size: the object's own
    // store would copy every member's whole value each time it grows (its names are constant,
    // so its elements cannot be moved).
    bool end_object()
    {
        TLevel &level = fStack.back();
        MergeRepeatedNames(level.Members);
        TObject &object = level.Slot->get_ref<TObject &>();
        object.reserve(level.Members.size());
        for (TMember &m : level.Members)
            object.TObject::Container::emplace_back(std::move(m.first), std::move(m.second));
        fStack.pop_back();
        return true;
    }
    bool start_array(std::size_t)
    {
        TJSON *slot = Put(TJSON(TJSON::value_t::array));
        fStack.push_back({slot, false, {}});
        return true;
    }
    bool end_array()
    {
        fStack.pop_back();
        return true;
    }

    bool key(string_t &Name)
    {
        fStack.back().Members.emplace_back(std::move(Name), TJSON());
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    struct TLevel {
        TJSON *Slot;   // where the container lies
        bool IsObject;
        std::vector<TMember> Members; // of an object, until it is complete
    };

    // Places a value where the parser stands: the root, the next element of an array, or the
    // member whose name was read last. Returns where it lies.
    TJSON *Put(TJSON &&Value)
    {
        if (fStack.empty()) {
            fRoot = std::move(Value);
            return &fRoot;
        }
        TLevel &top = fStack.back();
        if (top.IsObject) {
            top.Members.back().second = std::move(Value);
            return &top.Members.back().second;
        }
        TJSON::array_t &elements = top.Slot->get_ref<TJSON::array_t &>();
        elements.push_back(std::move(Value));
        return &elements.back();
    }

    static bool HasRepeatedNames(const std::vector<TMember> &Members)
    {
        const size_t n = Members.size();
        if (n <= SortFrom) {
            for (size_t i = 0; i < n; ++i)
                for (size_t j = i + 1; j < n; ++j)
                    if (Members[i].first == Members[j].first)
                        return true;
            return false;
        }
        std::vector<const std::string *> names(n);
        for (size_t i = 0; i < n; ++i)
            names[i] = &Members[i].first;
        std::sort(names.begin(), names.end(), [](const std::string *a, const std::string *b) { return *a < *b; });
        for (size_t i = 1; i < n; ++i)
            if (*names[i] == *names[i - 1])
                return true;
        return false;
    }

    // A name given twice keeps its first place and takes its last value, as the library's reader
    // does. Rare, so the rebuild may cost.
    static void MergeRepeatedNames(std::vector<TMember> &Members)
    {
        if (Members.size() < 2 || !HasRepeatedNames(Members))
            return;
        std::vector<TMember> merged;
        std::unordered_map<std::string, size_t> at;
        for (TMember &m : Members) {
            const auto it = at.find(m.first);
            if (it != at.end()) {
                merged[it->second].second = std::move(m.second);
            } else {
                at.emplace(m.first, merged.size());
                merged.push_back(std::move(m));
            }
        }
        Members.swap(merged);
    }

    TJSON &fRoot;
    std::vector<TLevel> fStack;
};

} // namespace

std::optional<TJSON> ReadJSON(std::string_view Text)
{
    TJSON root;
    TLinearBuilder builder(root);
    if (!TJSON::sax_parse(Text.begin(), Text.end(), &builder))
        return std::nullopt;
    return root;
}

namespace {

// Walks a text in pieces character by character, for the JSON library's reader.
class TPiecesIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    TPiecesIterator() = default;
    TPiecesIterator(const std::vector<std::string_view> *Pieces, size_t Piece,
                    const std::function<void(size_t)> *PieceRead = nullptr)
        : fPieces(Pieces), fPieceRead(PieceRead), fPiece(Piece)
    {
        SkipEmpty();
    }
    reference operator*() const { return (*fPieces)[fPiece][fAt]; }
    TPiecesIterator &operator++()
    {
        if (++fAt == (*fPieces)[fPiece].size()) {
            if (fPieceRead && *fPieceRead)
                (*fPieceRead)(fPiece);
            ++fPiece;
            fAt = 0;
            SkipEmpty();
        }
        return *this;
    }
    TPiecesIterator operator++(int)
    {
        TPiecesIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TPiecesIterator &Other) const { return fPiece == Other.fPiece && fAt == Other.fAt; }
    bool operator!=(const TPiecesIterator &Other) const { return !(*this == Other); }

private:
    void SkipEmpty()
    {
        while (fPiece < fPieces->size() && (*fPieces)[fPiece].empty())
            ++fPiece;
    }

    const std::vector<std::string_view> *fPieces = nullptr;
    const std::function<void(size_t)> *fPieceRead = nullptr;
    size_t fPiece = 0;
    size_t fAt = 0;
};

} // namespace

std::optional<TJSON> ReadJSON(const std::vector<std::string_view> &Pieces,
                              const std::function<void(size_t)> &PieceRead)
{
    TJSON root;
    TLinearBuilder builder(root);
    if (!TJSON::sax_parse(TPiecesIterator(&Pieces, 0, &PieceRead), TPiecesIterator(&Pieces, Pieces.size()), &builder))
        return std::nullopt;
    return root;
}
