#include "cloud/client/JSONReader.h"

#include <algorithm>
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
    using TMembers = TObject::Container;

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
        fStack.push_back(Put(TJSON(TJSON::value_t::object)));
        return true;
    }
    bool end_object()
    {
        MergeRepeatedNames(fStack.back()->get_ref<TObject &>());
        fStack.pop_back();
        return true;
    }
    bool start_array(std::size_t)
    {
        fStack.push_back(Put(TJSON(TJSON::value_t::array)));
        return true;
    }
    bool end_array()
    {
        fStack.pop_back();
        return true;
    }

    // Every member is appended as it comes; repeated names are merged when the object is complete.
    bool key(string_t &Name)
    {
        TMembers &members = fStack.back()->get_ref<TObject &>();
        members.emplace_back(std::move(Name), nullptr);
        fMember = &members.back().second;
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    // Places a value where the parser stands: the root, the next element of an array, or the
    // member whose name was read last. Returns where it lies.
    TJSON *Put(TJSON &&Value)
    {
        if (fStack.empty()) {
            fRoot = std::move(Value);
            return &fRoot;
        }
        TJSON *top = fStack.back();
        if (top->is_array()) {
            top->get_ref<TJSON::array_t &>().push_back(std::move(Value));
            return &top->get_ref<TJSON::array_t &>().back();
        }
        *fMember = std::move(Value);
        return fMember;
    }

    static bool HasRepeatedNames(const TMembers &Members)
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
    static void MergeRepeatedNames(TObject &Object)
    {
        TMembers &members = Object;
        if (members.size() < 2 || !HasRepeatedNames(members))
            return;
        TMembers merged;
        std::unordered_map<std::string, size_t> at;
        for (auto &m : members) {
            const auto it = at.find(m.first);
            if (it != at.end()) {
                merged[it->second].second = std::move(m.second);
            } else {
                at.emplace(m.first, merged.size());
                merged.emplace_back(m.first, std::move(m.second));
            }
        }
        members.swap(merged);
    }

    TJSON &fRoot;
    std::vector<TJSON *> fStack;
    TJSON *fMember = nullptr;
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
