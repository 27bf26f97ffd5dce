// The _corvane extension module: argument conversion, the interpreter lock released
// around the whole validation, and Python objects that own copies of the results.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"
#include "validation/validation.hpp"

namespace {

using corvane::core::SafetyLimits;
using corvane::core::ValidationError;
using corvane::core::ValidationErrorKind;
using corvane::core::ValidationProfile;

// ---------------------------------------------------------------------------
// Module state: the exception types, created once per module object.

struct ModuleState {
  // The base class of the other three exceptions. Each of the four slots holds a strong reference
  // from add_exceptions; module_traverse visits them and module_clear drops them.
  PyObject* validation_error;
  PyObject* parse_error;
  PyObject* safety_limit_error;
  PyObject* profile_error;
};

// PyModule_GetState returns the block of sizeof(ModuleState) bytes that module_def reserves for
// each module object, so every module instance has its own four exception classes.
ModuleState& state_of(PyObject* module) {
  return *static_cast<ModuleState*>(PyModule_GetState(module));
}

// A strong reference released on scope exit.
class Ref {
 public:
  // Takes over a reference the caller already owns and never increments it. A borrowed pointer
  // must be Py_INCREF'd before it is wrapped, as convert_profile does for a str.
  explicit Ref(PyObject* object = nullptr) : object_(object) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : object_(other.release()) {}
  // The new pointer is taken before the old one is released, so the object this Ref ends up
  // holding is never the one freed.
  Ref& operator=(Ref&& other) noexcept {
    Py_XDECREF(std::exchange(object_, other.release()));
    return *this;
  }
  ~Ref() { Py_XDECREF(object_); }
  PyObject* get() const { return object_; }
  // Hands ownership to the caller and leaves the Ref empty, so its destructor does nothing; used
  // to return a new reference or to store one in a struct.
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_;
};

PyObject* new_text(std::string_view text) {
  // The "replace" handler turns invalid UTF-8 from the core into U+FFFD instead of raising, so
  // getters and reprs never fail on odd bytes. The pickled states keep the raw bytes instead.
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

PyObject* new_size(std::size_t value) { return PyLong_FromSize_t(value); }

// Py_RETURN_NONE gives a new reference to None, so a Ref may own it like any freshly built value
// in the state builders.
PyObject* new_none() { Py_RETURN_NONE; }

// The enumerations of corvane._enums and the functions that rebuild pickled values,
// looked up once when the module is initialized. The types of this module are static,
// so these live as long as the process, as the types do.
struct Imported {
  // Filled by import_shared during module initialization. Every enum_member call and every
  // state_reduce reads these, so none of them can work before initialization has finished.
  PyObject* validation_profile = nullptr;
  PyObject* failure_category = nullptr;
  PyObject* restore = nullptr;
};
// One instance for the whole process, not one per module object; a later initialization replaces
// the held references and releases the old ones.
Imported imported;

// The enumeration member whose value is `value`.
PyObject* enum_member(PyObject* enumeration, std::string_view value) {
  // Calling an enumeration with a value looks up its member by value, so a text that names no
  // member raises the enumeration's ValueError and nullptr comes back.
  Ref argument(new_text(value));
  if (!argument) return nullptr;
  return PyObject_CallOneArg(enumeration, argument.get());
}

// A static type object with its header set up; PyType_Ready fills in the rest.
PyTypeObject make_type(const char* name, std::size_t basic_size, const char* doc) {
  PyTypeObject type{};
  // A static type object is never allocated by the interpreter, so it starts with the one
  // reference this program holds and is never freed.
  Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
  type.tp_name = name;
  type.tp_basicsize = static_cast<Py_ssize_t>(basic_size);
  // Only the default flags are set: without Py_TPFLAGS_BASETYPE these types cannot be subclassed
  // from Python, and without the garbage-collection flag they are not tracked for cycles.
  type.tp_flags = Py_TPFLAGS_DEFAULT;
  type.tp_doc = doc;
  return type;
}

// The value classes compare, hash and pickle through their state: a tuple of plain
// values (texts as the core's bytes) from which _restore rebuilds an equal object in
// whichever process unpickles it.
using StateOf = PyObject* (*)(PyObject*);

template <StateOf State>
PyObject* state_reduce(PyObject* self, PyObject*) {
  Ref state(State(self));
  if (!state) return nullptr;
  // Every type given state_reduce is named "_corvane.<Name>", so the text after the last dot is
  // the bare name py_restore dispatches on; "_corvane.PdfObjectId" gives "PdfObjectId".
  const char* name = std::strrchr(Py_TYPE(self)->tp_name, '.') + 1;
  // Pickle calls the result as imported.restore(name, state); for the id 12 0 this is
  // _restore("PdfObjectId", (12, 0)).
  return Py_BuildValue("O(sO)", imported.restore, name, state.get());
}

template <StateOf State>
PyObject* state_compare(PyObject* self, PyObject* other, int op) {
  // Only objects of exactly the same type compare, and only for == and !=. Ordering returns
  // NotImplemented, so < raises TypeError, and == against another type falls back to identity and
  // gives False.
  if (Py_TYPE(other) != Py_TYPE(self) || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
  Ref mine(State(self));
  if (!mine) return nullptr;
  Ref theirs(State(other));
  if (!theirs) return nullptr;
  // The two state tuples decide element by element, so objects are equal only when every pickled
  // field matches.
  return PyObject_RichCompare(mine.get(), theirs.get(), op);
}

template <StateOf State>
Py_hash_t state_hash(PyObject* self) {
  Ref state(State(self));
  if (!state) return -1;
  // Hashing the same tuple that decides equality keeps equal objects hashing equal, as dicts and
  // sets require.
  return PyObject_Hash(state.get());
}

// One method table per state function, instantiated for each type that pickles through its state;
// the all-null entry ends the table.
template <StateOf State>
PyMethodDef state_methods[] = {
    {"__reduce__", state_reduce<State>, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

template <StateOf State>
void compare_by_state(PyTypeObject& type) {
  // Both slots are built from the same state function, so equality and hash of a type set up this
  // way cannot drift apart.
  type.tp_richcompare = state_compare<State>;
  type.tp_hash = state_hash<State>;
}

PyObject* new_bytes(std::string_view bytes) {
  // Texts in pickled states go out as bytes, so whatever bytes the core holds survive a round trip
  // unchanged, unlike new_text's decoding with replacement.
  return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
}

// ---------------------------------------------------------------------------
// Plain value classes.

struct PdfObjectIdObject {
  // Object number and generation at the widths the core uses; object_id_from_state refuses
  // restored values that do not fit them.
  PyObject_HEAD
  std::uint32_t number;
  std::uint16_t generation;
};

PyObject* object_id_number(PyObject* self, void*) {
  return PyLong_FromUnsignedLong(reinterpret_cast<PdfObjectIdObject*>(self)->number);
}
PyObject* object_id_generation(PyObject* self, void*) {
  return PyLong_FromUnsignedLong(reinterpret_cast<PdfObjectIdObject*>(self)->generation);
}
PyObject* object_id_repr(PyObject* self) {
  const auto* id = reinterpret_cast<PdfObjectIdObject*>(self);
  // For the id 12 0 this prints PdfObjectId(12, 0); both fields are widened to unsigned long to
  // match %lu.
  return PyUnicode_FromFormat("PdfObjectId(%lu, %lu)", static_cast<unsigned long>(id->number),
                              static_cast<unsigned long>(id->generation));
}

PyObject* object_id_state(PyObject* self) {
  const auto* id = reinterpret_cast<PdfObjectIdObject*>(self);
  // The state is (number, generation), which the "PdfObjectId" branch of py_restore parses back
  // with "kk".
  return Py_BuildValue("(kk)", static_cast<unsigned long>(id->number),
                       static_cast<unsigned long>(id->generation));
}

PyGetSetDef object_id_getset[] = {
    {"object_number", object_id_number, nullptr, nullptr, nullptr},
    {"generation", object_id_generation, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The lambda runs during static initialization, before any import; PyType_Ready in ready_types
// completes the object later.
PyTypeObject PdfObjectIdType = [] {
  PyTypeObject type = make_type("_corvane.PdfObjectId", sizeof(PdfObjectIdObject),
                                "Identity of an indirect object: object number and generation.");
  type.tp_repr = object_id_repr;
  type.tp_getset = object_id_getset;
  type.tp_methods = state_methods<object_id_state>;
  compare_by_state<object_id_state>(type);
  return type;
}();

PyObject* object_id_state_of(const std::optional<corvane::core::PdfObjectId>& id) {
  // An absent object id pickles as None, which object_id_from_state accepts by leaving the id
  // empty.
  if (!id) Py_RETURN_NONE;
  return Py_BuildValue("(kk)", static_cast<unsigned long>(id->number),
                       static_cast<unsigned long>(id->generation));
}

PyObject* new_object_id(const std::optional<corvane::core::PdfObjectId>& id) {
  // A failure that names no object shows None as its object_id.
  if (!id) Py_RETURN_NONE;
  auto* object = PyObject_New(PdfObjectIdObject, &PdfObjectIdType);
  if (object == nullptr) return nullptr;
  object->number = id->number;
  object->generation = id->generation;
  return reinterpret_cast<PyObject*>(object);
}

// Shared by both count types. The check-count type reads and pickles only failed, and
// report_checks fills total and passed with zeros.
struct CountsObject {
  PyObject_HEAD
  std::size_t total;
  std::size_t passed;
  std::size_t failed;
};

PyObject* counts_total(PyObject* self, void*) {
  return new_size(reinterpret_cast<CountsObject*>(self)->total);
}
PyObject* counts_passed(PyObject* self, void*) {
  return new_size(reinterpret_cast<CountsObject*>(self)->passed);
}
PyObject* counts_failed(PyObject* self, void*) {
  return new_size(reinterpret_cast<CountsObject*>(self)->failed);
}
PyObject* counts_repr(PyObject* self) {
  const auto* counts = reinterpret_cast<CountsObject*>(self);
  // The size_t fields go to %zu unchanged; counts 10, 8 and 2 print as ValidationCounts(total=10,
  // passed=8, failed=2).
  return PyUnicode_FromFormat("ValidationCounts(total=%zu, passed=%zu, failed=%zu)", counts->total,
                              counts->passed, counts->failed);
}
PyObject* check_counts_repr(PyObject* self) {
  return PyUnicode_FromFormat("ValidationCheckCounts(failed=%zu)",
                              reinterpret_cast<CountsObject*>(self)->failed);
}

PyObject* counts_state(PyObject* self) {
  const auto* counts = reinterpret_cast<CountsObject*>(self);
  // Each count is cast to Py_ssize_t for "n"; on the way back, sizes_from_state refuses any
  // negative count.
  return Py_BuildValue("(nnn)", static_cast<Py_ssize_t>(counts->total),
                       static_cast<Py_ssize_t>(counts->passed),
                       static_cast<Py_ssize_t>(counts->failed));
}
PyObject* check_counts_state(PyObject* self) {
  return Py_BuildValue("(n)",
                       static_cast<Py_ssize_t>(reinterpret_cast<CountsObject*>(self)->failed));
}

PyGetSetDef counts_getset[] = {
    {"total", counts_total, nullptr, nullptr, nullptr},
    {"passed", counts_passed, nullptr, nullptr, nullptr},
    {"failed", counts_failed, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyGetSetDef check_counts_getset[] = {
    {"failed", counts_failed, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject ValidationCountsType = [] {
  PyTypeObject type = make_type("_corvane.ValidationCounts", sizeof(CountsObject),
                                "Rule counts of a report: total, passed and failed.");
  type.tp_repr = counts_repr;
  type.tp_getset = counts_getset;
  type.tp_methods = state_methods<counts_state>;
  compare_by_state<counts_state>(type);
  return type;
}();

PyTypeObject ValidationCheckCountsType = [] {
  PyTypeObject type =
      make_type("_corvane.ValidationCheckCounts", sizeof(CountsObject),
                "Check counts of a report: the number of failed individual checks.");
  type.tp_repr = check_counts_repr;
  type.tp_getset = check_counts_getset;
  type.tp_methods = state_methods<check_counts_state>;
  compare_by_state<check_counts_state>(type);
  return type;
}();

PyObject* new_counts(PyTypeObject* type, std::size_t total, std::size_t passed,
                     std::size_t failed) {
  auto* object = PyObject_New(CountsObject, type);
  if (object == nullptr) return nullptr;
  object->total = total;
  object->passed = passed;
  object->failed = failed;
  return reinterpret_cast<PyObject*>(object);
}

struct PdfDocumentObject {
  // Besides the header, the version field holds a reference to a str, set at creation and released
  // in document_dealloc; it is never null for objects made by new_document or py_restore.
  PyObject_HEAD
  PyObject* version;  // str
  bool encrypted;
  std::size_t page_count;
  std::size_t object_count;
};

void document_dealloc(PyObject* self) {
  // The version string is the only reference this object owns; dropping it here is what keeps each
  // summary from leaking its string.
  Py_XDECREF(reinterpret_cast<PdfDocumentObject*>(self)->version);
  PyObject_Free(self);
}
PyObject* document_version(PyObject* self, void*) {
  PyObject* version = reinterpret_cast<PdfDocumentObject*>(self)->version;
  // A getter must return a new reference, so the stored str is incremented rather than handed out.
  Py_INCREF(version);
  return version;
}
PyObject* document_encrypted(PyObject* self, void*) {
  return PyBool_FromLong(reinterpret_cast<PdfDocumentObject*>(self)->encrypted);
}
PyObject* document_page_count(PyObject* self, void*) {
  return new_size(reinterpret_cast<PdfDocumentObject*>(self)->page_count);
}
PyObject* document_object_count(PyObject* self, void*) {
  return new_size(reinterpret_cast<PdfDocumentObject*>(self)->object_count);
}
PyObject* document_repr(PyObject* self) {
  const auto* document = reinterpret_cast<PdfDocumentObject*>(self);
  Py_ssize_t length = 0;
  // The UTF-8 form is borrowed from the string object and lives as long as it, long enough for
  // quoting into the repr.
  const char* version = PyUnicode_AsUTF8AndSize(document->version, &length);
  if (version == nullptr) return nullptr;
  const std::string quoted =
      corvane::core::quoted(std::string_view(version, static_cast<std::size_t>(length)));
  return PyUnicode_FromFormat(
      "PdfDocument(version=%s, encrypted=%s, page_count=%zu, object_count=%zu)", quoted.c_str(),
      document->encrypted ? "true" : "false", document->page_count, document->object_count);
}

PyObject* document_state(PyObject* self) {
  const auto* document = reinterpret_cast<PdfDocumentObject*>(self);
  // N takes over the fresh bool while O increments the version, so the tuple owns both. Unlike the
  // report's state, the version goes out as the str itself, and the PdfDocument branch of
  // py_restore expects a str.
  return Py_BuildValue("(ONnn)", document->version, PyBool_FromLong(document->encrypted),
                       static_cast<Py_ssize_t>(document->page_count),
                       static_cast<Py_ssize_t>(document->object_count));
}

PyGetSetDef document_getset[] = {
    {"version", document_version, nullptr, nullptr, nullptr},
    {"encrypted", document_encrypted, nullptr, nullptr, nullptr},
    {"page_count", document_page_count, nullptr, nullptr, nullptr},
    {"object_count", document_object_count, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject PdfDocumentType = [] {
  PyTypeObject type = make_type("_corvane.PdfDocument", sizeof(PdfDocumentObject),
                                "Summary of the validated document.");
  type.tp_dealloc = document_dealloc;
  type.tp_repr = document_repr;
  type.tp_getset = document_getset;
  type.tp_methods = state_methods<document_state>;
  compare_by_state<document_state>(type);
  return type;
}();

PyObject* new_document(const corvane::model::PdfDocument& document) {
  // The version is built first, so a failure there leaves no half-built object; if PyObject_New
  // fails after it, the Ref releases the string.
  Ref version(new_text(document.version));
  if (!version) return nullptr;
  auto* object = PyObject_New(PdfDocumentObject, &PdfDocumentType);
  if (object == nullptr) return nullptr;
  object->version = version.release();
  object->encrypted = document.encrypted;
  object->page_count = document.page_count;
  object->object_count = document.object_count;
  return reinterpret_cast<PyObject*>(object);
}

// ---------------------------------------------------------------------------
// ValidationFailure and ValidationReport own a copy of their core value.

template <class Value>
struct OwningObject {
  // PyObject_New only allocates memory, so no C++ constructor runs for the unique_ptr member;
  // adopt_owning constructs it with placement new and owning_dealloc destroys it by hand.
  PyObject_HEAD
  std::unique_ptr<Value> value;
};

template <class Value>
void owning_dealloc(PyObject* self) {
  // The explicit destructor call frees the heap value before the object's memory is given back.
  reinterpret_cast<OwningObject<Value>*>(self)->value.~unique_ptr<Value>();
  PyObject_Free(self);
}

// A Python object taking over a value that is already on the heap.
template <class Value>
PyObject* adopt_owning(PyTypeObject* type, std::unique_ptr<Value> value) {
  // When allocation fails, value goes out of scope here and the heap value is freed with it.
  auto* object = PyObject_New(OwningObject<Value>, type);
  if (object == nullptr) return nullptr;
  new (&object->value) std::unique_ptr<Value>(std::move(value));
  return reinterpret_cast<PyObject*>(object);
}

template <class Value>
PyObject* new_owning(PyTypeObject* type, Value value) {
  std::unique_ptr<Value> owned;
  try {
    // Only an allocation failure becomes MemoryError; any other exception thrown by the move is
    // not caught here.
    owned = std::make_unique<Value>(std::move(value));
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
  return adopt_owning(type, std::move(owned));
}

template <class Value>
const Value& value_of(PyObject* self) {
  // Valid only for an object whose type wraps Value; each getter is installed only on that type.
  return *reinterpret_cast<OwningObject<Value>*>(self)->value;
}

using corvane::core::ValidationFailure;
using corvane::validation::ValidationReport;

PyObject* failure_rule_id(PyObject* self, void*) {
  return new_text(value_of<ValidationFailure>(self).rule_id);
}
PyObject* failure_message(PyObject* self, void*) {
  return new_text(value_of<ValidationFailure>(self).message);
}
PyObject* failure_object_id(PyObject* self, void*) {
  return new_object_id(value_of<ValidationFailure>(self).object_id);
}
PyObject* failure_category(PyObject* self, void*) {
  return enum_member(imported.failure_category,
                     corvane::core::as_str(value_of<ValidationFailure>(self).category));
}
// The first few page numbers of a span, as a tuple.
PyObject* new_page_numbers(const corvane::core::PageSpan& pages) {
  Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(pages.first.size())));
  if (!tuple) return nullptr;
  // PyTuple_SET_ITEM takes over each number. If one fails, the Ref frees the partly filled tuple,
  // whose deallocation skips the still-empty slots.
  for (std::size_t i = 0; i < pages.first.size(); ++i) {
    PyObject* number = PyLong_FromSize_t(pages.first[i]);
    if (number == nullptr) return nullptr;
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), number);
  }
  return tuple.release();
}
// None unless the run was asked where failures are.
PyObject* failure_pages(PyObject* self, void*) {
  const auto& pages = value_of<ValidationFailure>(self).pages;
  // pages is empty when the run did not locate pages, so pages and page_count then read None
  // rather than an empty tuple or zero.
  if (!pages) Py_RETURN_NONE;
  return new_page_numbers(*pages);
}
PyObject* failure_page_count(PyObject* self, void*) {
  const auto& pages = value_of<ValidationFailure>(self).pages;
  if (!pages) Py_RETURN_NONE;
  // The total page count, which may exceed the few numbers pages lists.
  return PyLong_FromSize_t(pages->count);
}
PyObject* failure_repr(PyObject* self) {
  const ValidationFailure& entry = value_of<ValidationFailure>(self);
  // Built as a std::string and decoded with replacement, so a rule id or message holding any bytes
  // still gives a repr.
  const std::string text = "ValidationFailure(rule_id=" + corvane::core::quoted(entry.rule_id) +
                           ", category=" + corvane::core::display(entry.category) +
                           ", message=" + corvane::core::quoted(entry.message) + ")";
  return new_text(text);
}
PyObject* failure_str(PyObject* self) {
  return new_text(value_of<ValidationFailure>(self).display());
}

PyObject* failure_pages_state(const corvane::core::PageSpan& pages) {
  Ref first(new_page_numbers(pages));
  if (!first) return nullptr;
  // The state is (first page numbers, total count); pages_from_state reads it back and checks that
  // the list is no longer than the count allows.
  return Py_BuildValue("(On)", first.get(), static_cast<Py_ssize_t>(pages.count));
}

PyObject* failure_state_of(const ValidationFailure& entry) {
  // Each piece is held in a Ref before the tuple is built, so an early failure releases the pieces
  // already made.
  Ref rule_id(new_bytes(entry.rule_id));
  if (!rule_id) return nullptr;
  Ref message(new_bytes(entry.message));
  if (!message) return nullptr;
  Ref object_id(object_id_state_of(entry.object_id));
  if (!object_id) return nullptr;
  // new_none gives an owned None, so both branches yield a value the Ref may release.
  Ref pages(entry.pages ? failure_pages_state(*entry.pages) : new_none());
  if (!pages) return nullptr;
  // Layout (rule_id bytes, message bytes, object id state or None, category text, pages state or
  // None); failure_from_state parses it with "y#y#Os|O", so the two must change together.
  return Py_BuildValue("(OOOsO)", rule_id.get(), message.get(), object_id.get(),
                       corvane::core::as_str(entry.category), pages.get());
}
PyObject* failure_state(PyObject* self) {
  return failure_state_of(value_of<ValidationFailure>(self));
}

PyGetSetDef failure_getset[] = {
    {"rule_id", failure_rule_id, nullptr, nullptr, nullptr},
    {"message", failure_message, nullptr, nullptr, nullptr},
    {"object_id", failure_object_id, nullptr, nullptr, nullptr},
    {"category", failure_category, nullptr, nullptr, nullptr},
    {"pages", failure_pages, nullptr, nullptr, nullptr},
    {"page_count", failure_page_count, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject ValidationFailureType = [] {
  PyTypeObject type =
      make_type("_corvane.ValidationFailure", sizeof(OwningObject<ValidationFailure>),
                "One failed rule: identifier, message, optional object and category, and the\n"
                "pages of its object when they were located.");
  type.tp_dealloc = owning_dealloc<ValidationFailure>;
  type.tp_repr = failure_repr;
  type.tp_str = failure_str;
  type.tp_getset = failure_getset;
  type.tp_methods = state_methods<failure_state>;
  compare_by_state<failure_state>(type);
  return type;
}();

PyObject* report_source(PyObject* self, void*) {
  const auto& source = value_of<ValidationReport>(self).source;
  if (!source) Py_RETURN_NONE;
  return new_text(*source);
}
PyObject* report_profile(PyObject* self, void*) {
  return enum_member(imported.validation_profile,
                     corvane::core::as_str(value_of<ValidationReport>(self).profile));
}
PyObject* report_is_compliant(PyObject* self, void*) {
  return PyBool_FromLong(value_of<ValidationReport>(self).is_compliant);
}
PyObject* report_rules(PyObject* self, void*) {
  const auto& rules = value_of<ValidationReport>(self).rules;
  // Builds a fresh counts object on every access, so two reads give equal but distinct objects.
  return new_counts(&ValidationCountsType, rules.total, rules.passed, rules.failed);
}
PyObject* report_checks(PyObject* self, void*) {
  // The check-count type exposes only failed; the zeros for total and passed are never shown.
  return new_counts(&ValidationCheckCountsType, 0, 0,
                    value_of<ValidationReport>(self).checks.failed);
}
PyObject* report_document(PyObject* self, void*) {
  return new_document(value_of<ValidationReport>(self).document);
}
PyObject* report_failures(PyObject* self, void*) {
  const auto& failures = value_of<ValidationReport>(self).failures;
  // Each access builds a new list of new ValidationFailure objects, each owning its own copy, so
  // changes to the list never reach the report.
  Ref list(PyList_New(static_cast<Py_ssize_t>(failures.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < failures.size(); ++i) {
    // failures[i] is passed by value, so the failure is copied for its new owner.
    PyObject* item = new_owning(&ValidationFailureType, failures[i]);
    // On failure the Ref frees the list together with the items already stored in it.
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}
PyObject* report_repr(PyObject* self) {
  const ValidationReport& report = value_of<ValidationReport>(self);
  const std::string profile = corvane::core::quoted(corvane::core::as_str(report.profile));
  // Only the number of failures appears in the repr, not their contents.
  return PyUnicode_FromFormat("ValidationReport(profile=%s, is_compliant=%s, failures=%zu)",
                              profile.c_str(), report.is_compliant ? "true" : "false",
                              report.failures.size());
}
PyObject* report_str(PyObject* self) {
  return new_text(value_of<ValidationReport>(self).display());
}
PyObject* report_to_json(PyObject* self, PyObject*) {
  try {
    // to_json's exceptions become ValueError, so no C++ exception unwinds into the interpreter.
    return new_text(value_of<ValidationReport>(self).to_json());
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
    return nullptr;
  }
}

// Everything the report's attributes, text and JSON show; the rest of the document
// summary stays where the file was validated.
PyObject* report_state(PyObject* self) {
  const ValidationReport& report = value_of<ValidationReport>(self);
  // A missing source stays None; otherwise it goes out as bytes, like every other text in the
  // state.
  Ref source(report.source ? new_bytes(*report.source) : new_none());
  if (!source) return nullptr;
  Ref version(new_bytes(report.document.version));
  if (!version) return nullptr;
  Ref failures(PyTuple_New(static_cast<Py_ssize_t>(report.failures.size())));
  if (!failures) return nullptr;
  for (std::size_t i = 0; i < report.failures.size(); ++i) {
    PyObject* item = failure_state_of(report.failures[i]);
    if (item == nullptr) return nullptr;
    PyTuple_SET_ITEM(failures.get(), static_cast<Py_ssize_t>(i), item);
  }
  // Every count becomes Py_ssize_t for the "n" items below.
  const auto size = [](std::size_t value) { return static_cast<Py_ssize_t>(value); };
  const std::string_view profile = corvane::core::as_str(report.profile);
  // Layout (source, profile, (total, passed, failed), checks failed, (version, encrypted, page
  // count, object count), is_compliant, failures). report_from_state parses the same shape with
  // "Os(nnn)n(y#pnn)pO!", so the two must change together. The two N items take over their fresh
  // bools.
  return Py_BuildValue("(Os#(nnn)n(ONnn)NO)", source.get(), profile.data(), size(profile.size()),
                       size(report.rules.total), size(report.rules.passed),
                       size(report.rules.failed), size(report.checks.failed), version.get(),
                       PyBool_FromLong(report.document.encrypted), size(report.document.page_count),
                       size(report.document.object_count), PyBool_FromLong(report.is_compliant),
                       failures.get());
}

PyGetSetDef report_getset[] = {
    {"source", report_source, nullptr, nullptr, nullptr},
    {"profile", report_profile, nullptr, nullptr, nullptr},
    {"is_compliant", report_is_compliant, nullptr, nullptr, nullptr},
    {"rules", report_rules, nullptr, nullptr, nullptr},
    {"checks", report_checks, nullptr, nullptr, nullptr},
    {"document", report_document, nullptr, nullptr, nullptr},
    {"failures", report_failures, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The report needs its own table because it has to_json besides __reduce__, so state_methods is
// not used for it.
PyMethodDef report_methods[] = {
    {"to_json", report_to_json, METH_NOARGS,
     "to_json($self)\n--\n\nThe report as compact JSON text."},
    {"__reduce__", state_reduce<report_state>, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject ValidationReportType = [] {
  PyTypeObject type = make_type("_corvane.ValidationReport", sizeof(OwningObject<ValidationReport>),
                                "The result of a full validation. str() gives the text report.");
  type.tp_dealloc = owning_dealloc<ValidationReport>;
  type.tp_repr = report_repr;
  type.tp_str = report_str;
  type.tp_getset = report_getset;
  type.tp_methods = report_methods;
  // Equality and hash of a report run over this whole state, every failure included.
  compare_by_state<report_state>(type);
  return type;
}();

// ---------------------------------------------------------------------------
// ComplianceResult: the quick answer, true or false in a condition like the bool it
// replaces, with the profile that was applied and the rule it stopped at.

using corvane::core::ComplianceResult;

PyObject* compliance_is_compliant(PyObject* self, void*) {
  return PyBool_FromLong(value_of<ComplianceResult>(self).is_compliant);
}
PyObject* compliance_profile(PyObject* self, void*) {
  return enum_member(imported.validation_profile,
                     corvane::core::as_str(value_of<ComplianceResult>(self).profile));
}
PyObject* compliance_first_failed_rule_id(PyObject* self, void*) {
  const auto& rule_id = value_of<ComplianceResult>(self).first_failed_rule_id;
  if (!rule_id) Py_RETURN_NONE;
  return new_text(*rule_id);
}
int compliance_bool(PyObject* self) {
  // nb_bool makes `if result:` and `not result` follow is_compliant.
  return value_of<ComplianceResult>(self).is_compliant ? 1 : 0;
}
PyObject* compliance_repr(PyObject* self) {
  const ComplianceResult& result = value_of<ComplianceResult>(self);
  // A result without a recorded rule shows first_failed_rule_id=none.
  const std::string text =
      "ComplianceResult(profile=" + corvane::core::quoted(corvane::core::as_str(result.profile)) +
      ", is_compliant=" + (result.is_compliant ? "true" : "false") + ", first_failed_rule_id=" +
      (result.first_failed_rule_id ? corvane::core::quoted(*result.first_failed_rule_id) : "none") +
      ")";
  return new_text(text);
}
PyObject* compliance_state(PyObject* self) {
  const ComplianceResult& result = value_of<ComplianceResult>(self);
  // The state is (is_compliant, profile text, first failed rule id as bytes or None), read back by
  // compliance_from_state with "psO".
  Ref rule_id(result.first_failed_rule_id ? new_bytes(*result.first_failed_rule_id) : new_none());
  if (!rule_id) return nullptr;
  const std::string_view profile = corvane::core::as_str(result.profile);
  return Py_BuildValue("(Ns#O)", PyBool_FromLong(result.is_compliant), profile.data(),
                       static_cast<Py_ssize_t>(profile.size()), rule_id.get());
}
// Equal to another answer with the same state, and to the bool it stands for, so that
// `is_pdf_compliant(...) == True` keeps meaning what it meant; hashed like that bool.
PyObject* compliance_compare(PyObject* self, PyObject* other, int op) {
  if (PyBool_Check(other) && (op == Py_EQ || op == Py_NE)) {
    // Against True or False only is_compliant counts: a compliant result == True gives True, and
    // the same result != True gives False.
    const bool same = value_of<ComplianceResult>(self).is_compliant == (other == Py_True);
    return PyBool_FromLong(same == (op == Py_EQ));
  }
  // Anything else goes through the state comparison, so two answers are equal only when
  // is_compliant, profile and rule id all match.
  return state_compare<compliance_state>(self, other, op);
}
Py_hash_t compliance_hash(PyObject* self) {
  // 1 and 0 are the hashes of True and False, so a result equal to a bool hashes like it; two
  // answers differing only in profile or rule share a hash but still compare unequal.
  return value_of<ComplianceResult>(self).is_compliant ? 1 : 0;
}

PyGetSetDef compliance_getset[] = {
    {"is_compliant", compliance_is_compliant, nullptr, nullptr, nullptr},
    {"profile", compliance_profile, nullptr, nullptr, nullptr},
    {"first_failed_rule_id", compliance_first_failed_rule_id, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyNumberMethods compliance_number = [] {
  // Only nb_bool is set; every other number slot stays null, so no arithmetic is defined on the
  // result.
  PyNumberMethods methods{};
  methods.nb_bool = compliance_bool;
  return methods;
}();

PyTypeObject ComplianceResultType = [] {
  PyTypeObject type =
      make_type("_corvane.ComplianceResult", sizeof(OwningObject<ComplianceResult>),
                "The quick answer: true when compliant, with the profile applied and, "
                "when not, the rule it stopped at.");
  type.tp_dealloc = owning_dealloc<ComplianceResult>;
  type.tp_repr = compliance_repr;
  type.tp_as_number = &compliance_number;
  type.tp_getset = compliance_getset;
  type.tp_methods = state_methods<compliance_state>;
  // Own compare and hash instead of compare_by_state, so the comparisons with True and False above
  // hold.
  type.tp_richcompare = compliance_compare;
  type.tp_hash = compliance_hash;
  return type;
}();

// ---------------------------------------------------------------------------
// Unpickling: each value rebuilt from the state its __reduce__ gave. A state that does
// not have the shape of one raises the standard conversion errors or ValueError.

std::string bytes_text(const char* data, Py_ssize_t size) {
  // Copies exactly size bytes, embedded NULs included, from buffers the argument parser keeps
  // alive for the call.
  return std::string(data, static_cast<std::size_t>(size));
}

// "n" accepts negative numbers, which would wrap to huge values when cast to size_t; the first
// negative count raises ValueError.
bool sizes_from_state(std::initializer_list<Py_ssize_t> sizes) {
  for (const Py_ssize_t size : sizes) {
    if (size < 0) {
      PyErr_SetString(PyExc_ValueError, "a count in the state is negative");
      return false;
    }
  }
  return true;
}

bool object_id_from_state(PyObject* state, std::optional<corvane::core::PdfObjectId>& out) {
  // None leaves out empty, the form object_id_state_of writes for a failure with no object.
  if (state == Py_None) return true;
  unsigned long number = 0;
  unsigned long generation = 0;
  if (!PyArg_ParseTuple(state, "kk", &number, &generation)) return false;
  // unsigned long can be wider than the fields, so numbers beyond 32 bits or generations beyond 16
  // bits are refused rather than truncated.
  if (number > UINT32_MAX || generation > UINT16_MAX) {
    PyErr_SetString(PyExc_ValueError, "object identifier out of range");
    return false;
  }
  out = corvane::core::PdfObjectId{static_cast<std::uint32_t>(number),
                                   static_cast<std::uint16_t>(generation)};
  return true;
}

bool profile_from_state(const char* token, ValidationProfile& out) {
  // The same core parser as convert_profile, so any profile text accepted as an argument also
  // restores.
  const auto parsed = corvane::core::profile_from_str(token);
  if (const auto* error = std::get_if<corvane::core::ParseValidationProfileError>(&parsed)) {
    PyErr_SetString(PyExc_ValueError, error->display().c_str());
    return false;
  }
  out = std::get<ValidationProfile>(parsed);
  return true;
}

bool pages_from_state(PyObject* state, std::optional<corvane::core::PageSpan>& out) {
  if (state == Py_None) return true;
  PyObject* first = nullptr;
  Py_ssize_t count = 0;
  // O! requires the first element to be a tuple, so the unchecked PyTuple_GET_SIZE and GET_ITEM
  // below are sound.
  if (!PyArg_ParseTuple(state, "O!n", &PyTuple_Type, &first, &count) ||
      !sizes_from_state({count})) {
    return false;
  }
  corvane::core::PageSpan pages;
  pages.count = static_cast<std::size_t>(count);
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(first); ++i) {
    // PyLong_AsSize_t signals a negative or non-int item by (size_t)-1 with an error set.
    const std::size_t number = PyLong_AsSize_t(PyTuple_GET_ITEM(first, i));
    if (number == static_cast<std::size_t>(-1) && PyErr_Occurred()) return false;
    pages.first.push_back(number);
  }
  // At most SHOWN numbers, and never more than the count: count 2 with three numbers listed is
  // refused.
  if (pages.first.size() > std::min(pages.count, corvane::core::PageSpan::SHOWN)) {
    PyErr_SetString(PyExc_ValueError, "more pages listed than the state counts");
    return false;
  }
  out = std::move(pages);
  return true;
}

bool failure_from_state(PyObject* state, ValidationFailure& out) {
  const char* rule_id = nullptr;
  const char* message = nullptr;
  const char* category = nullptr;
  Py_ssize_t rule_id_size = 0;
  Py_ssize_t message_size = 0;
  PyObject* object_id = nullptr;
  PyObject* pages = Py_None;
  // pages is optional and defaults to None, so a state without that element rebuilds a failure
  // with no located pages.
  if (!PyArg_ParseTuple(state, "y#y#Os|O", &rule_id, &rule_id_size, &message, &message_size,
                        &object_id, &category, &pages) ||
      !object_id_from_state(object_id, out.object_id) || !pages_from_state(pages, out.pages)) {
    return false;
  }
  out.rule_id = bytes_text(rule_id, rule_id_size);
  out.message = bytes_text(message, message_size);
  // The category text must equal the as_str text of one of the two categories; anything else
  // raises ValueError below.
  for (const auto candidate :
       {corvane::core::FailureCategory::Metadata, corvane::core::FailureCategory::Conformance}) {
    if (std::string_view(corvane::core::as_str(candidate)) == category) {
      out.category = candidate;
      return true;
    }
  }
  PyErr_Format(PyExc_ValueError, "unknown failure category: %s", category);
  return false;
}

PyObject* report_from_state(PyObject* state) {
  PyObject* source = nullptr;
  const char* profile = nullptr;
  const char* version = nullptr;
  Py_ssize_t version_size = 0;
  int encrypted = 0;
  int is_compliant = 0;
  PyObject* failures = nullptr;
  Py_ssize_t total = 0, passed = 0, failed = 0, checks = 0, pages = 0, objects = 0;
  // The source is parsed as any object and checked below, because it may be None.
  if (!PyArg_ParseTuple(state, "Os(nnn)n(y#pnn)pO!", &source, &profile, &total, &passed, &failed,
                        &checks, &version, &version_size, &encrypted, &pages, &objects,
                        &is_compliant, &PyTuple_Type, &failures) ||
      !sizes_from_state({total, passed, failed, checks, pages, objects})) {
    return nullptr;
  }
  ValidationReport report;
  // A source that is neither None nor bytes makes PyBytes_AsStringAndSize raise TypeError.
  if (source != Py_None) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(source, &data, &size) < 0) return nullptr;
    report.source = bytes_text(data, size);
  }
  if (!profile_from_state(profile, report.profile)) return nullptr;
  report.rules = {static_cast<std::size_t>(total), static_cast<std::size_t>(passed),
                  static_cast<std::size_t>(failed)};
  report.checks.failed = static_cast<std::size_t>(checks);
  report.document.version = bytes_text(version, version_size);
  report.document.encrypted = encrypted != 0;
  report.document.page_count = static_cast<std::size_t>(pages);
  report.document.object_count = static_cast<std::size_t>(objects);
  report.is_compliant = is_compliant != 0;
  // Sized first so each failure is parsed straight into its slot; the first malformed one aborts
  // the whole restore.
  report.failures.resize(static_cast<std::size_t>(PyTuple_GET_SIZE(failures)));
  for (std::size_t i = 0; i < report.failures.size(); ++i) {
    if (!failure_from_state(PyTuple_GET_ITEM(failures, static_cast<Py_ssize_t>(i)),
                            report.failures[i]))
      return nullptr;
  }
  // The assembled report moves onto the heap, owned by the new Python object.
  return new_owning(&ValidationReportType, std::move(report));
}

PyObject* compliance_from_state(PyObject* state) {
  int is_compliant = 0;
  const char* profile = nullptr;
  PyObject* rule_id = nullptr;
  // p takes the truth value of the first element, and s requires the profile to be a str.
  if (!PyArg_ParseTuple(state, "psO", &is_compliant, &profile, &rule_id)) return nullptr;
  ComplianceResult result;
  result.is_compliant = is_compliant != 0;
  if (!profile_from_state(profile, result.profile)) return nullptr;
  if (rule_id != Py_None) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(rule_id, &data, &size) < 0) return nullptr;
    result.first_failed_rule_id = bytes_text(data, size);
  }
  return new_owning(&ComplianceResultType, std::move(result));
}

PyObject* py_restore(PyObject*, PyObject* args) {
  const char* kind = nullptr;
  PyObject* state = nullptr;
  // kind names the value type and state must be a tuple, the two parts a __reduce__ of this module
  // produced.
  if (!PyArg_ParseTuple(args, "sO!:_restore", &kind, &PyTuple_Type, &state)) return nullptr;
  const std::string_view name(kind);
  if (name == "ValidationReport") return report_from_state(state);
  if (name == "ComplianceResult") return compliance_from_state(state);
  if (name == "ValidationFailure") {
    ValidationFailure failure;
    if (!failure_from_state(state, failure)) return nullptr;
    return new_owning(&ValidationFailureType, std::move(failure));
  }
  if (name == "PdfObjectId") {
    std::optional<corvane::core::PdfObjectId> id;
    if (!object_id_from_state(state, id)) return nullptr;
    return new_object_id(id);
  }
  // Both count kinds share one branch: rule counts read three numbers, check counts only failed,
  // leaving total and passed at zero.
  if (name == "ValidationCounts" || name == "ValidationCheckCounts") {
    const bool rules = name == "ValidationCounts";
    Py_ssize_t total = 0, passed = 0, failed = 0;
    if (!(rules ? PyArg_ParseTuple(state, "nnn", &total, &passed, &failed)
                : PyArg_ParseTuple(state, "n", &failed)) ||
        !sizes_from_state({total, passed, failed})) {
      return nullptr;
    }
    return new_counts(rules ? &ValidationCountsType : &ValidationCheckCountsType,
                      static_cast<std::size_t>(total), static_cast<std::size_t>(passed),
                      static_cast<std::size_t>(failed));
  }
  if (name == "PdfDocument") {
    PyObject* version = nullptr;
    int encrypted = 0;
    Py_ssize_t pages = 0, objects = 0;
    // The document state keeps its version as a str, which O! enforces.
    if (!PyArg_ParseTuple(state, "O!pnn", &PyUnicode_Type, &version, &encrypted, &pages,
                          &objects) ||
        !sizes_from_state({pages, objects})) {
      return nullptr;
    }
    auto* object = PyObject_New(PdfDocumentObject, &PdfDocumentType);
    if (object == nullptr) return nullptr;
    // The version is borrowed from the state tuple, so the object takes its own reference.
    Py_INCREF(version);
    object->version = version;
    object->encrypted = encrypted != 0;
    object->page_count = static_cast<std::size_t>(pages);
    object->object_count = static_cast<std::size_t>(objects);
    return reinterpret_cast<PyObject*>(object);
  }
  // A kind that names no value type of this module raises ValueError.
  PyErr_Format(PyExc_ValueError, "no value of kind %s to restore", kind);
  return nullptr;
}

// ---------------------------------------------------------------------------
// SafetyLimits: the writable bounds of core/limits.hpp. A call borrows the instance while it runs,
// so a concurrent write from another thread is refused instead of racing the copy.

struct SafetyLimitsObject {
  PyObject_HEAD
  SafetyLimits limits;
  // The number of calls currently running with this instance's limits; while above zero,
  // limits_set refuses writes. It changes only while the interpreter lock is held.
  Py_ssize_t borrows;
};

using corvane::core::SAFETY_LIMIT_FIELDS;
using LimitDescriptor = corvane::core::SafetyLimitField;
// SAFETY_LIMIT_FIELDS is the single list of limits; keywords, format, properties, repr, defaults
// and doc below are all derived from it.
constexpr std::size_t LIMIT_COUNT = SAFETY_LIMIT_FIELDS.size();

// An unsigned 64-bit integer, with the standard conversion errors naming the argument.
std::optional<std::uint64_t> to_u64(PyObject* value, const char* name) {
  // PyNumber_Index accepts ints and objects with __index__; its error is replaced so the message
  // names the argument.
  Ref index(PyNumber_Index(value));
  if (!index) {
    PyErr_Format(PyExc_TypeError,
                 "argument '%s': '%.200s' object cannot be interpreted as an integer", name,
                 Py_TYPE(value)->tp_name);
    return std::nullopt;
  }
  const unsigned long long converted = PyLong_AsUnsignedLongLong(index.get());
  // -1 with an error set is the failure signal; the value UINT64_MAX itself comes back without an
  // error.
  if (converted == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
      PyErr_Clear();
      // Comparing with False, which equals 0, tells a negative value from a too-large one: -1
      // gives "can't convert negative int to unsigned", 2**64 gives "int too big to convert".
      // Other errors pass through unchanged.
      const int negative = PyObject_RichCompareBool(index.get(), Py_False, Py_LT);
      PyErr_Format(
          PyExc_OverflowError, "argument '%s': %s", name,
          negative == 1 ? "can't convert negative int to unsigned" : "int too big to convert");
    }
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(converted);
}

// The constructor's keywords and argument format, one "O" per limit.
const std::array<const char*, LIMIT_COUNT + 1> LIMIT_KEYWORDS = [] {
  // Value-initialized, so the extra last slot stays null and ends the keyword list as the parser
  // requires.
  std::array<const char*, LIMIT_COUNT + 1> keywords{};
  for (std::size_t i = 0; i < LIMIT_COUNT; ++i) keywords[i] = SAFETY_LIMIT_FIELDS[i].name;
  return keywords;
}();
// With five limits this is "|$OOOOO:SafetyLimits": every limit optional and keyword-only, and
// parse errors name SafetyLimits.
const std::string LIMIT_FORMAT = "|$" + std::string(LIMIT_COUNT, 'O') + ":SafetyLimits";

template <std::size_t... I>
int parse_limit_arguments(PyObject* args, PyObject* kwargs,
                          std::array<PyObject*, LIMIT_COUNT>& values, std::index_sequence<I...>) {
  // The index pack expands to one &values[I] per limit, matching the one O per limit in the
  // format.
  return PyArg_ParseTupleAndKeywords(args, kwargs, LIMIT_FORMAT.c_str(),
                                     const_cast<char**>(LIMIT_KEYWORDS.data()), &values[I]...);
}

PyObject* limits_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  std::array<PyObject*, LIMIT_COUNT> values{};
  if (!parse_limit_arguments(args, kwargs, values, std::make_index_sequence<LIMIT_COUNT>()))
    return nullptr;
  // Starting from the defaults lets a limit left out, or given as None, keep its default.
  SafetyLimits limits = SafetyLimits::defaults();
  for (std::size_t i = 0; i < LIMIT_COUNT; ++i) {
    if (values[i] == nullptr || values[i] == Py_None) continue;
    const auto converted = to_u64(values[i], SAFETY_LIMIT_FIELDS[i].name);
    if (!converted) return nullptr;
    // Each descriptor holds a pointer to member, so one loop writes whichever field the keyword
    // names.
    limits.*SAFETY_LIMIT_FIELDS[i].field = *converted;
  }
  // tp_alloc is filled in by PyType_Ready and hands back zeroed memory; both fields are still set
  // explicitly.
  auto* object = reinterpret_cast<SafetyLimitsObject*>(type->tp_alloc(type, 0));
  if (object == nullptr) return nullptr;
  object->limits = limits;
  object->borrows = 0;
  return reinterpret_cast<PyObject*>(object);
}

PyObject* limits_get(PyObject* self, void* closure) {
  // The closure is the SAFETY_LIMIT_FIELDS entry this property was built from in limits_getset.
  const auto& descriptor = *static_cast<const LimitDescriptor*>(closure);
  return PyLong_FromUnsignedLongLong(reinterpret_cast<SafetyLimitsObject*>(self)->limits.*
                                     descriptor.field);
}

int limits_set(PyObject* self, PyObject* value, void* closure) {
  const auto& descriptor = *static_cast<const LimitDescriptor*>(closure);
  auto* object = reinterpret_cast<SafetyLimitsObject*>(self);
  // A null value means `del`, which is refused for every limit.
  if (value == nullptr) {
    PyErr_Format(PyExc_AttributeError, "cannot delete attribute '%s'", descriptor.name);
    return -1;
  }
  // Conversion happens before the borrow check, so a wrong type reports its TypeError or
  // OverflowError even while a call is running.
  const auto converted = to_u64(value, descriptor.name);
  if (!converted) return -1;
  // While any call holds a borrow the field stays unchanged and the write raises RuntimeError.
  if (object->borrows > 0) {
    PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
    return -1;
  }
  object->limits.*descriptor.field = *converted;
  return 0;
}

PyObject* limits_repr(PyObject* self) {
  const SafetyLimits& limits = reinterpret_cast<SafetyLimitsObject*>(self)->limits;
  std::string text = "SafetyLimits(";
  for (std::size_t i = 0; i < LIMIT_COUNT; ++i) {
    if (i > 0) text += ", ";
    text += SAFETY_LIMIT_FIELDS[i].name;
    text += '=';
    // Fields appear in SAFETY_LIMIT_FIELDS order, each as name=value.
    text += std::to_string(limits.*SAFETY_LIMIT_FIELDS[i].field);
  }
  text += ")";
  return new_text(text);
}

// The doc and the other slots are set by init_safety_limits_type at import time, once
// SAFETY_LIMITS_DOC and the tables below have been built.
PyTypeObject SafetyLimitsType =
    make_type("_corvane.SafetyLimits", sizeof(SafetyLimitsObject), nullptr);

PyObject* limits_unlimited(PyObject*, PyObject*) {
  // Uses tp_alloc like the constructor, so it only works after ready_types; the new instance
  // starts with no borrows.
  auto* object =
      reinterpret_cast<SafetyLimitsObject*>(SafetyLimitsType.tp_alloc(&SafetyLimitsType, 0));
  if (object == nullptr) return nullptr;
  object->limits = SafetyLimits::unlimited();
  object->borrows = 0;
  return reinterpret_cast<PyObject*>(object);
}

// Each property's docstring says what the limit bounds; the command line shows it as help.
std::array<PyGetSetDef, LIMIT_COUNT + 1> limits_getset = [] {
  std::array<PyGetSetDef, LIMIT_COUNT + 1> table{};
  for (std::size_t i = 0; i < LIMIT_COUNT; ++i) {
    // Getter and setter find their field through the closure, and the bounds text becomes the
    // property's docstring.
    table[i] = {SAFETY_LIMIT_FIELDS[i].name, limits_get, limits_set, SAFETY_LIMIT_FIELDS[i].bounds,
                const_cast<LimitDescriptor*>(&SAFETY_LIMIT_FIELDS[i])};
  }
  return table;
}();

// METH_STATIC makes unlimited callable on the class, as SafetyLimits.unlimited(), with no
// instance.
PyMethodDef limits_methods[] = {
    {"unlimited", limits_unlimited, METH_NOARGS | METH_STATIC,
     "unlimited()\n--\n\nDisable all configurable safety limits. Use only with trusted files."},
    {nullptr, nullptr, 0, nullptr},
};

const std::string SAFETY_LIMITS_DOC = [] {
  // The leading * marks every limit keyword-only, matching the "$" in LIMIT_FORMAT, so the shown
  // signature is the one the parser enforces.
  std::string doc = "SafetyLimits(*";
  for (const LimitDescriptor& descriptor : SAFETY_LIMIT_FIELDS) {
    doc += ", ";
    doc += descriptor.name;
    doc += "=None";
  }
  // The "--" line after the signature is where the interpreter cuts __text_signature__ from the
  // docstring.
  return doc +
         ")\n--\n\nResource bounds of a validation; a limit left out or None takes its default.";
}();

void init_safety_limits_type() {
  // Must run before PyType_Ready sees the type, which ready_types ensures by calling this first.
  SafetyLimitsType.tp_doc = SAFETY_LIMITS_DOC.c_str();
  SafetyLimitsType.tp_new = limits_new;
  SafetyLimitsType.tp_repr = limits_repr;
  SafetyLimitsType.tp_getset = limits_getset.data();
  SafetyLimitsType.tp_methods = limits_methods;
}

// Holds a borrow on a SafetyLimits instance for the duration of one call.
class LimitsBorrow {
 public:
  // A null object, the case of no limits argument, takes no borrow.
  explicit LimitsBorrow(SafetyLimitsObject* object) : object_(object) {
    if (object_ != nullptr) ++object_->borrows;
  }
  LimitsBorrow(const LimitsBorrow&) = delete;
  LimitsBorrow& operator=(const LimitsBorrow&) = delete;
  // Runs with the interpreter lock held again, when the calling function returns after finish.
  ~LimitsBorrow() {
    if (object_ != nullptr) --object_->borrows;
  }

 private:
  SafetyLimitsObject* object_;
};

// ---------------------------------------------------------------------------
// Argument conversion.

struct CallOptions {
  // Profile, limits and locate_pages in the form the core receives; limits_object stays null when
  // no limits were passed.
  corvane::core::ValidationOptions options;
  SafetyLimitsObject* limits_object = nullptr;
};

bool convert_profile(PyObject* profile, std::optional<ValidationProfile>& out) {
  // An absent or None profile leaves out empty.
  if (profile == nullptr || profile == Py_None) return true;

  Ref text;
  if (PyUnicode_Check(profile)) {
    // The argument is borrowed, so it gets its own reference before a Ref takes it.
    Py_INCREF(profile);
    text = Ref(profile);
  } else {
    // An enumeration member crosses as its value text; any other type raises TypeError.
    const int is_member = PyObject_IsInstance(profile, imported.validation_profile);
    if (is_member < 0) return false;
    if (is_member == 0) {
      PyErr_SetString(PyExc_TypeError, "profile must be a ValidationProfile, a string, or None");
      return false;
    }
    Ref value(PyObject_GetAttrString(profile, "value"));
    if (!value) return false;
    // A member whose value is not a str is refused with a TypeError naming the value's type.
    if (!PyUnicode_Check(value.get())) {
      PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be converted to 'PyString'",
                   Py_TYPE(value.get())->tp_name);
      return false;
    }
    text = Ref(value.release());
  }
  Py_ssize_t length = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &length);
  if (utf8 == nullptr) return false;
  // The core's parser decides every accepted spelling; a name it refuses raises ValueError with
  // the parser's message.
  auto parsed =
      corvane::core::profile_from_str(std::string_view(utf8, static_cast<std::size_t>(length)));
  if (const auto* error = std::get_if<corvane::core::ParseValidationProfileError>(&parsed)) {
    PyErr_SetString(PyExc_ValueError, error->display().c_str());
    return false;
  }
  out = std::get<ValidationProfile>(parsed);
  return true;
}

bool convert_options(PyObject* profile, PyObject* limits, CallOptions& out) {
  // An absent or None limits argument keeps the options' default limits.
  if (limits != nullptr && limits != Py_None) {
    if (!PyObject_TypeCheck(limits, &SafetyLimitsType)) {
      PyErr_Format(PyExc_TypeError,
                   "argument 'limits': '%.200s' object is not a SafetyLimits instance",
                   Py_TYPE(limits)->tp_name);
      return false;
    }
    out.limits_object = reinterpret_cast<SafetyLimitsObject*>(limits);
    out.options.limits = out.limits_object->limits;  // copied: later writes don't reach this run
  }
  // Limits are checked before the profile, so a bad limits argument is reported first.
  return convert_profile(profile, out.options.profile);
}

// Bytes given where a path belongs that are plainly a document rather than a path.
bool looks_like_document(PyObject* path) {
  if (!PyBytes_Check(path)) return false;
  const std::string_view bytes(PyBytes_AS_STRING(path),
                               static_cast<std::size_t>(PyBytes_GET_SIZE(path)));
  // Bytes beginning with the PDF header or holding a NUL byte are taken for file contents:
  // b"%PDF-1.7\n..." is refused, while b"report.pdf" stays a path.
  return bytes.starts_with("%PDF") || bytes.find('\0') != std::string_view::npos;
}

// A path as native bytes: str is encoded with the file-system encoding, path-like
// objects go through os.fspath. Bytes are a path too, unless they hold a document, which
// belongs to `bytes_variant`.
bool convert_path(PyObject* path, const char* bytes_variant, std::string& out) {
  // The type check comes first, so an int or other object gets a TypeError naming the argument
  // before fspath is tried.
  if (!PyUnicode_Check(path) && !PyBytes_Check(path) &&
      !PyObject_HasAttrString(path, "__fspath__")) {
    PyErr_Format(PyExc_TypeError, "argument 'path': expected str or os.PathLike object, not %.200s",
                 Py_TYPE(path)->tp_name);
    return false;
  }
  // Only bytes can be refused here; the message points to bytes_variant, the function that takes
  // contents.
  if (looks_like_document(path)) {
    PyErr_Format(PyExc_TypeError,
                 "argument 'path': these bytes are a document, not a path; use %s(data) for them",
                 bytes_variant);
    return false;
  }
  PyObject* encoded = nullptr;
  // PyUnicode_FSConverter calls os.fspath and encodes a str with the file-system encoding, giving
  // a new bytes object.
  if (!PyUnicode_FSConverter(path, &encoded)) return false;
  Ref owner(encoded);
  // The path is copied out so the work run without the lock touches no Python object.
  out.assign(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
  return true;
}

// ---------------------------------------------------------------------------
// Running a validation without the interpreter lock.

// A report or an answer comes back already on the heap: a report is large enough that
// its allocation may first gather up every small block the validation freed, and that
// work belongs outside the interpreter lock, as does the report's move.
using Outcome = std::variant<std::monostate, std::unique_ptr<ValidationReport>,
                             std::unique_ptr<ComplianceResult>, std::vector<ValidationProfile>,
                             ValidationError, std::string>;

template <class Value>
std::unique_ptr<Value> on_heap(Value value) {
  // Called inside the released region, so both the allocation and the move happen without the
  // interpreter lock.
  return std::make_unique<Value>(std::move(value));
}

template <class Work>
Outcome run_released(Work&& work) {
  Outcome outcome;
  Py_BEGIN_ALLOW_THREADS
  try {
    // Runs without the interpreter lock, so work must not touch any Python object; every argument
    // is converted to a C++ value beforehand.
    outcome = work();
  } catch (const ValidationError& error) {
    // ValidationError is caught ahead of the generic handler, so it keeps its kind for
    // raise_validation_error.
    outcome = error;
  } catch (const std::bad_alloc&) {
    // finish turns this into RuntimeError "internal error: out of memory".
    outcome = std::string("out of memory");
  } catch (const std::exception& error) {
    outcome = std::string(error.what());
  }
  Py_END_ALLOW_THREADS
  return outcome;
}

PyObject* raise_validation_error(PyObject* module, const ValidationError& error) {
  const ModuleState& state = state_of(module);
  // Input errors become the standard OS exceptions, FileNotFoundError when the file is missing, so
  // callers can catch them like any failed open.
  if (const auto* io = std::get_if<corvane::core::validation_errors::InputIo>(&error.value())) {
    PyErr_SetString(error.is_not_found() ? PyExc_FileNotFoundError : PyExc_OSError,
                    io->text.c_str());
    return nullptr;
  }
  // Parser errors, and an InputIo kind without an input value, keep ParseError; safety-limit and
  // profile errors get their own subclasses.
  PyObject* type = state.parse_error;
  switch (error.kind()) {
    case ValidationErrorKind::SafetyLimit:
      type = state.safety_limit_error;
      break;
    case ValidationErrorKind::Profile:
      type = state.profile_error;
      break;
    case ValidationErrorKind::Parser:
    case ValidationErrorKind::InputIo:
      break;
  }
  // The message is the core's display text, decoded with replacement.
  Ref message(new_text(error.display()));
  if (!message) return nullptr;
  PyErr_SetObject(type, message.get());
  return nullptr;
}

PyObject* finish(PyObject* module, Outcome outcome) {
  // Ownership of the heap value moves into the Python object, so no report is copied while the
  // lock is held.
  if (auto* report = std::get_if<std::unique_ptr<ValidationReport>>(&outcome))
    return adopt_owning(&ValidationReportType, std::move(*report));
  if (auto* answer = std::get_if<std::unique_ptr<ComplianceResult>>(&outcome))
    return adopt_owning(&ComplianceResultType, std::move(*answer));
  if (const auto* profiles = std::get_if<std::vector<ValidationProfile>>(&outcome)) {
    Ref list(PyList_New(static_cast<Py_ssize_t>(profiles->size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < profiles->size(); ++i) {
      // Each profile becomes its ValidationProfile member; the list keeps the core's order.
      PyObject* member =
          enum_member(imported.validation_profile, corvane::core::as_str((*profiles)[i]));
      if (member == nullptr) return nullptr;
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), member);
    }
    return list.release();
  }
  if (const auto* error = std::get_if<ValidationError>(&outcome))
    return raise_validation_error(module, *error);
  if (const auto* internal = std::get_if<std::string>(&outcome)) {
    PyErr_Format(PyExc_RuntimeError, "internal error: %s", internal->c_str());
    return nullptr;
  }
  // Reached only when the work left the empty alternative of the variant.
  PyErr_SetString(PyExc_SystemError, "validation returned no result");
  return nullptr;
}

// Report runs the full validation, Compliance the quick answer.
enum class Query { Report, Compliance };

// A report's call takes one keyword more than a compliance query's: locate_pages.
char** path_keywords(Query query) {
  static const char* report[] = {"path", "profile", "limits", "locate_pages", nullptr};
  static const char* compliance[] = {"path", "profile", "limits", nullptr};
  // The static arrays live for the whole process; the cast only fits the parser's char**
  // signature.
  return const_cast<char**>(query == Query::Report ? report : compliance);
}
char** data_keywords(Query query) {
  static const char* report[] = {"data", "profile", "limits", "locate_pages", nullptr};
  static const char* compliance[] = {"data", "profile", "limits", nullptr};
  return const_cast<char**>(query == Query::Report ? report : compliance);
}

PyObject* validate_path_call(PyObject* module, PyObject* args, PyObject* kwargs, Query query,
                             const char* format, const char* bytes_variant) {
  PyObject* path = nullptr;
  PyObject* profile = nullptr;
  PyObject* limits = nullptr;
  // Stays 0 for compliance queries, whose format has no p and so never writes it.
  int locate_pages = 0;
  // format decides how many of the four outputs are filled and must match the keyword table:
  // "O|$OOp" for the four report keywords, "O|$OO" for the three compliance ones.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, path_keywords(query), &path, &profile,
                                   &limits, &locate_pages)) {
    return nullptr;
  }
  std::string native_path;
  CallOptions call;
  // Path and options are converted with the lock held; a failure returns before any borrow is
  // taken.
  if (!convert_path(path, bytes_variant, native_path) || !convert_options(profile, limits, call))
    return nullptr;
  call.options.locate_pages = locate_pages != 0;

  // The borrow spans the whole released run and ends when this function returns.
  LimitsBorrow borrow(call.limits_object);
  // Capturing by reference is sound because native_path and call live on this frame until
  // run_released returns.
  Outcome outcome = run_released([&]() -> Outcome {
    if (query == Query::Compliance)
      return on_heap(corvane::validation::is_pdf_compliant(native_path, call.options));
    return on_heap(corvane::validation::validate_pdf(native_path, call.options));
  });
  return finish(module, std::move(outcome));
}

PyObject* validate_bytes_call(PyObject* module, PyObject* args, PyObject* kwargs, Query query,
                              const char* format) {
  PyObject* data = nullptr;
  PyObject* profile = nullptr;
  PyObject* limits = nullptr;
  int locate_pages = 0;
  // O! with PyBytes_Type accepts only bytes and its subclasses, so bytearray or memoryview raise
  // TypeError.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, data_keywords(query), &PyBytes_Type, &data,
                                   &profile, &limits, &locate_pages)) {
    return nullptr;
  }
  CallOptions call;
  if (!convert_options(profile, limits, call)) return nullptr;
  call.options.locate_pages = locate_pages != 0;

  // bytes are immutable and the argument keeps them alive for the whole call, so the
  // core reads them in place without a copy.
  const std::string_view bytes(PyBytes_AS_STRING(data),
                               static_cast<std::size_t>(PyBytes_GET_SIZE(data)));
  LimitsBorrow borrow(call.limits_object);
  Outcome outcome = run_released([&]() -> Outcome {
    if (query == Query::Compliance)
      return on_heap(corvane::validation::is_pdf_compliant_bytes(bytes, call.options));
    return on_heap(corvane::validation::validate_pdf_bytes(bytes, call.options));
  });
  return finish(module, std::move(outcome));
}

PyObject* py_validate_pdf(PyObject* module, PyObject* args, PyObject* kwargs) {
  // path comes first, positionally or by keyword; profile, limits and locate_pages are
  // keyword-only. The last argument names the bytes function in convert_path's message.
  return validate_path_call(module, args, kwargs, Query::Report, "O|$OOp:validate_pdf",
                            "validate_pdf_bytes");
}
PyObject* py_validate_pdf_bytes(PyObject* module, PyObject* args, PyObject* kwargs) {
  // Same shape, with data required to be bytes.
  return validate_bytes_call(module, args, kwargs, Query::Report, "O!|$OOp:validate_pdf_bytes");
}
PyObject* py_is_pdf_compliant(PyObject* module, PyObject* args, PyObject* kwargs) {
  // No p in the format: the quick answer takes no locate_pages keyword.
  return validate_path_call(module, args, kwargs, Query::Compliance, "O|$OO:is_pdf_compliant",
                            "is_pdf_compliant_bytes");
}
PyObject* py_is_pdf_compliant_bytes(PyObject* module, PyObject* args, PyObject* kwargs) {
  return validate_bytes_call(module, args, kwargs, Query::Compliance,
                             "O!|$OO:is_pdf_compliant_bytes");
}

// bytes are a document here, anything else a path: this function is new and needs no
// bytes paths for compatibility.
PyObject* py_declared_profiles(PyObject* module, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"path_or_bytes", "limits", nullptr};
  PyObject* source = nullptr;
  PyObject* limits = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$O:declared_profiles",
                                   const_cast<char**>(keywords), &source, &limits)) {
    return nullptr;
  }
  CallOptions call;
  // No profile here: declared_profiles takes only limits.
  if (!convert_options(nullptr, limits, call)) return nullptr;
  // Taken before either branch, so the borrow covers the path conversion and the run alike.
  LimitsBorrow borrow(call.limits_object);
  if (PyBytes_Check(source)) {
    const std::string_view bytes(PyBytes_AS_STRING(source),
                                 static_cast<std::size_t>(PyBytes_GET_SIZE(source)));
    return finish(module, run_released([&]() -> Outcome {
                    return corvane::validation::declared_profiles_bytes(bytes, call.options.limits);
                  }));
  }
  std::string native_path;
  // Everything that is not bytes goes through the usual path conversion.
  if (!convert_path(source, "declared_profiles", native_path)) return nullptr;
  return finish(module, run_released([&]() -> Outcome {
                  return corvane::validation::declared_profiles(native_path, call.options.limits);
                }));
}

// The lenient profile-name parser, for ValidationProfile.parse.
PyObject* py_parse_profile(PyObject*, PyObject* name) {
  std::optional<ValidationProfile> profile;
  // None is refused first because convert_profile reads None as no profile, which would leave
  // profile empty for the lookup below.
  if (name == Py_None) {
    PyErr_SetString(PyExc_TypeError, "profile must be a ValidationProfile or a string");
    return nullptr;
  }
  if (!convert_profile(name, profile)) return nullptr;
  // A lenient spelling ends as the canonical member, found through the enumeration by the core's
  // as_str text.
  return enum_member(imported.validation_profile, corvane::core::as_str(*profile));
}

// One tuple per rule row: the id as the catalogue writes it, the profiles that evaluate
// the rule (ValidationProfile members, in profile order) and its FailureCategory.
PyObject* new_rule_row(const corvane::core::Rule& rule) {
  Ref profiles(PyList_New(0));
  if (!profiles) return nullptr;
  // Walking ALL_PROFILES rather than the rule's set gives the profiles in profile order, whatever
  // order the set keeps.
  for (const ValidationProfile profile : corvane::core::ALL_PROFILES) {
    if (!rule.profiles.contains(profile)) continue;
    Ref member(enum_member(imported.validation_profile, corvane::core::as_str(profile)));
    if (!member || PyList_Append(profiles.get(), member.get()) < 0) return nullptr;
  }
  Ref id(new_text(rule.id));
  if (!id) return nullptr;
  // Built as a list and frozen to a tuple, since the number of matching profiles is only known
  // after the loop.
  Ref evaluated_by(PyList_AsTuple(profiles.get()));
  if (!evaluated_by) return nullptr;
  Ref category(enum_member(imported.failure_category, corvane::core::as_str(rule.category)));
  if (!category) return nullptr;
  // PyTuple_Pack takes its own references; the Refs release theirs on return.
  return PyTuple_Pack(3, id.get(), evaluated_by.get(), category.get());
}

PyObject* py_rule_rows(PyObject*, PyObject*) {
  // Pointers into the catalogue; the rows keep its order.
  const std::vector<const corvane::core::Rule*> rows = corvane::validation::catalogue_rules();
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const corvane::core::Rule* rule : rows) {
    Ref row(new_rule_row(*rule));
    if (!row || PyList_Append(list.get(), row.get()) < 0) return nullptr;
  }
  return list.release();
}

// The keyword functions take three parameters, so they are cast through a plain function pointer
// to PyCFunction, and METH_KEYWORDS makes the interpreter pass the keyword dict. Each docstring's
// first line, ended by "--", becomes the text signature.
PyMethodDef module_methods[] = {
    {"validate_pdf", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_validate_pdf)),
     METH_VARARGS | METH_KEYWORDS,
     "validate_pdf(path, *, profile=None, limits=None, locate_pages=False)\n--\n\n"
     "Validate the PDF file at `path` and return a ValidationReport; with `locate_pages`,\n"
     "each failure also says on which pages its object sits."},
    {"validate_pdf_bytes",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_validate_pdf_bytes)),
     METH_VARARGS | METH_KEYWORDS,
     "validate_pdf_bytes(data, *, profile=None, limits=None, locate_pages=False)\n--\n\n"
     "Validate a PDF given as bytes and return a ValidationReport; with `locate_pages`,\n"
     "each failure also says on which pages its object sits."},
    {"is_pdf_compliant",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_is_pdf_compliant)),
     METH_VARARGS | METH_KEYWORDS,
     "is_pdf_compliant(path, *, profile=None, limits=None)\n--\n\n"
     "Answer whether the PDF file at `path` conforms, stopping at the first failed rule."},
    {"is_pdf_compliant_bytes",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_is_pdf_compliant_bytes)),
     METH_VARARGS | METH_KEYWORDS,
     "is_pdf_compliant_bytes(data, *, profile=None, limits=None)\n--\n\n"
     "Answer whether a PDF given as bytes conforms, stopping at the first failed rule."},
    {"declared_profiles",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_declared_profiles)),
     METH_VARARGS | METH_KEYWORDS,
     "declared_profiles(path_or_bytes, *, limits=None)\n--\n\n"
     "The profiles a PDF (a path, or its contents as bytes) declares in its XMP metadata: "
     "PDF/A, then PDF/UA; empty when it declares none."},
    {"_parse_profile", py_parse_profile, METH_O,
     "_parse_profile(name)\n--\n\nThe ValidationProfile a lenient name such as \"PDF/A-2b\" or "
     "\"ua1\" denotes."},
    {"_restore", py_restore, METH_VARARGS,
     "_restore(kind, state)\n--\n\nRebuilds a pickled value."},
    {"rule_rows", py_rule_rows, METH_NOARGS,
     "rule_rows()\n--\n\n"
     "Every rule of the catalogue as (id, profiles, category), in catalogue order."},
    {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------
// Module initialization.

int add_public(PyObject* module, const char* name, PyObject* value) {
  // Takes over the value's reference in every case, so a null value from a failed lookup returns
  // -1 with its error already set.
  Ref owned(value);
  if (!owned) return -1;
  Ref all(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // A missing __all__ is created as an empty list; any other lookup error is passed on.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all = Ref(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return -1;
  }
  Ref text(PyUnicode_FromString(name));
  if (!text || PyList_Append(all.get(), text.get()) < 0) return -1;
  // The attribute takes its own reference; owned releases the caller's when this returns.
  return PyObject_SetAttrString(module, name, owned.get());
}

PyObject* type_object(PyTypeObject* type) {
  // add_public takes over a reference, so each static type gets an extra one to keep its count
  // balanced.
  Py_INCREF(type);
  return reinterpret_cast<PyObject*>(type);
}

int ready_types() {
  // SafetyLimits' doc and slots are filled first, since PyType_Ready must see them.
  init_safety_limits_type();
  for (PyTypeObject* type : {&SafetyLimitsType, &PdfObjectIdType, &ValidationFailureType,
                             &ValidationCountsType, &ValidationCheckCountsType, &PdfDocumentType,
                             &ValidationReportType, &ComplianceResultType}) {
    // PyType_Ready returns at once for a type that is already ready, so a second module
    // initialization passes through.
    if (PyType_Ready(type) < 0) return -1;
  }
  for (const LimitDescriptor& descriptor : SAFETY_LIMIT_FIELDS) {
    Ref value(PyLong_FromUnsignedLongLong(SafetyLimits::defaults().*descriptor.field));
    // Each default is stored under its default_constant name in the type's dict, so the defaults
    // read as class attributes.
    if (!value || PyDict_SetItemString(SafetyLimitsType.tp_dict, descriptor.default_constant,
                                       value.get()) < 0) {
      return -1;
    }
  }
  // tp_dict was written directly, so the type's attribute cache must be told of the change.
  PyType_Modified(&SafetyLimitsType);
  return 0;
}

// The enumerations that profiles and categories cross the boundary as, and the function
// that unpickles this module's values, held for every later use.
int import_shared(PyObject* module) {
  Ref enums(PyImport_ImportModule("corvane._enums"));
  if (!enums) return -1;
  Ref profile(PyObject_GetAttrString(enums.get(), "ValidationProfile"));
  Ref category(PyObject_GetAttrString(enums.get(), "FailureCategory"));
  // _restore is read from the module, which already holds its functions when the exec slot runs;
  // state_reduce hands it to pickle.
  Ref restore(PyObject_GetAttrString(module, "_restore"));
  if (!profile || !category || !restore) return -1;
  // Replacing and releasing the old references lets a later initialization run without leaking the
  // earlier set.
  Py_XDECREF(std::exchange(imported.validation_profile, profile.release()));
  Py_XDECREF(std::exchange(imported.failure_category, category.release()));
  Py_XDECREF(std::exchange(imported.restore, restore.release()));
  return 0;
}

int add_exceptions(PyObject* module) {
  ModuleState& state = state_of(module);
  // Each class is stored in its state slot with the reference PyErr_NewException gives.
  const auto create = [](PyObject*& slot, const char* name, PyObject* base) {
    slot = PyErr_NewException(name, base, nullptr);
    return slot != nullptr;
  };
  // ParseError, SafetyLimitError and ProfileError derive from ValidationError, so one except
  // clause catches all three. The chain stops at the first failure, and module_clear releases the
  // slots already filled.
  if (!create(state.validation_error, "_corvane.ValidationError", PyExc_Exception) ||
      !create(state.parse_error, "_corvane.ParseError", state.validation_error) ||
      !create(state.safety_limit_error, "_corvane.SafetyLimitError", state.validation_error) ||
      !create(state.profile_error, "_corvane.ProfileError", state.validation_error)) {
    return -1;
  }
  for (auto [name, type] : {std::pair{"ValidationError", state.validation_error},
                            {"ParseError", state.parse_error},
                            {"SafetyLimitError", state.safety_limit_error},
                            {"ProfileError", state.profile_error}}) {
    // add_public takes over a reference while the module state keeps its own, so one extra is
    // taken for the attribute.
    Py_INCREF(type);
    if (add_public(module, name, type) < 0) return -1;
  }
  return 0;
}

int initialize(PyObject* module) {
  // The types are readied and the exceptions created before anything is published.
  if (ready_types() < 0 || add_exceptions(module) < 0) return -1;
  if (add_public(module, "SafetyLimits", type_object(&SafetyLimitsType)) < 0 ||
      add_public(module, "PdfObjectId", type_object(&PdfObjectIdType)) < 0 ||
      add_public(module, "ValidationFailure", type_object(&ValidationFailureType)) < 0 ||
      add_public(module, "ValidationCounts", type_object(&ValidationCountsType)) < 0 ||
      add_public(module, "ValidationCheckCounts", type_object(&ValidationCheckCountsType)) < 0 ||
      add_public(module, "PdfDocument", type_object(&PdfDocumentType)) < 0 ||
      add_public(module, "ValidationReport", type_object(&ValidationReportType)) < 0) {
    return -1;
  }
  for (const char* name :
       {"is_pdf_compliant", "is_pdf_compliant_bytes", "validate_pdf", "validate_pdf_bytes"}) {
    // The functions already exist as module attributes; this lists them in __all__ with a fresh
    // reference to each.
    if (add_public(module, name, PyObject_GetAttrString(module, name)) < 0) return -1;
  }
  // Later additions are attributes only; __all__ keeps the surface it has always listed.
  Ref compliance(type_object(&ComplianceResultType));
  if (PyObject_SetAttrString(module, "ComplianceResult", compliance.get()) < 0) return -1;
  // Runs last, once _restore and the types are in place.
  return import_shared(module);
}

int module_exec(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "_corvane can only initialize a module object");
    return -1;
  }
  // Only a failed initialize goes on to the wrapping below.
  if (initialize(module) == 0) return 0;
  // The import fails, naming why, and the interpreter carries on.
  PyObject* type = nullptr;
  PyObject* cause = nullptr;
  PyObject* traceback = nullptr;
  // The pending error is taken out and normalized into an instance, with its traceback attached so
  // the cause still shows where it was raised.
  PyErr_Fetch(&type, &cause, &traceback);
  PyErr_NormalizeException(&type, &cause, &traceback);
  if (cause != nullptr && traceback != nullptr) PyException_SetTraceback(cause, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  // %S formats str(cause), so the ImportError message carries the original error's text.
  PyErr_Format(PyExc_ImportError, "the native module of corvane could not be set up: %S",
               cause ? cause : Py_None);
  PyObject* error = nullptr;
  // The new ImportError is fetched in turn, so that its cause can be set.
  PyErr_Fetch(&type, &error, &traceback);
  PyErr_NormalizeException(&type, &error, &traceback);
  if (error != nullptr && cause != nullptr) {
    PyException_SetCause(error, cause);  // steals the reference
    cause = nullptr;
  }
  // Releases the cause only when it was not handed over to the ImportError.
  Py_XDECREF(cause);
  // The ImportError becomes the pending error, and -1 makes the import fail.
  PyErr_Restore(type, error, traceback);
  return -1;
}

int module_traverse(PyObject* module, visitproc visit, void* arg) {
  const ModuleState& state = state_of(module);
  // The four exception classes are the only references the state holds.
  Py_VISIT(state.validation_error);
  Py_VISIT(state.parse_error);
  Py_VISIT(state.safety_limit_error);
  Py_VISIT(state.profile_error);
  return 0;
}

int module_clear(PyObject* module) {
  ModuleState& state = state_of(module);
  // Py_CLEAR nulls each slot before releasing it, so clearing twice does nothing.
  Py_CLEAR(state.validation_error);
  Py_CLEAR(state.parse_error);
  Py_CLEAR(state.safety_limit_error);
  Py_CLEAR(state.profile_error);
  return 0;
}

// Called when the module object is freed; if module_clear already ran, the slots are null and
// nothing is released twice.
void module_free(void* module) { module_clear(static_cast<PyObject*>(module)); }

// Multi-phase initialization: the interpreter creates the module object, then runs module_exec on
// it.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_USED},
#endif
    {0, nullptr},
};

// Reserves sizeof(ModuleState) of state for each module object and installs module_methods before
// the exec slot runs.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_corvane",     "Native core of corvane: PDF/A and PDF/UA validation.",
    sizeof(ModuleState),   module_methods, module_slots,
    module_traverse,       module_clear,   module_free,
};

}  // namespace

extern "C" {

// PyModuleDef_Init only returns the definition; the work happens later in module_exec.
PyMODINIT_FUNC PyInit__corvane(void) { return PyModuleDef_Init(&module_def); }

// The export hook of interpreters that load modules from their slot arrays.
Py_EXPORTED_SYMBOL PyModuleDef_Slot* PyModExport__corvane(void) { return module_slots; }
}
