// The _corvane extension module: argument conversion, the interpreter lock released
// around the whole validation, and Python objects that own copies of the results.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <array>
#include <cstdint>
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
  PyObject* validation_error;
  PyObject* parse_error;
  PyObject* safety_limit_error;
  PyObject* profile_error;
};

ModuleState& state_of(PyObject* module) {
  return *static_cast<ModuleState*>(PyModule_GetState(module));
}

// A strong reference released on scope exit.
class Ref {
 public:
  explicit Ref(PyObject* object = nullptr) : object_(object) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : object_(other.release()) {}
  Ref& operator=(Ref&& other) noexcept {
    Py_XDECREF(std::exchange(object_, other.release()));
    return *this;
  }
  ~Ref() { Py_XDECREF(object_); }
  PyObject* get() const { return object_; }
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_;
};

PyObject* new_text(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

PyObject* new_size(std::size_t value) { return PyLong_FromSize_t(value); }

// Looks up an enumeration of corvane._enums and calls it with one value; the module is
// imported on every use so that a replaced or reloaded module is honoured.
PyObject* enum_member(const char* enumeration, std::string_view value) {
  Ref module(PyImport_ImportModule("corvane._enums"));
  if (!module) return nullptr;
  Ref type(PyObject_GetAttrString(module.get(), enumeration));
  if (!type) return nullptr;
  Ref argument(new_text(value));
  if (!argument) return nullptr;
  return PyObject_CallOneArg(type.get(), argument.get());
}

// A static type object with its header set up; PyType_Ready fills in the rest.
PyTypeObject make_type(const char* name, std::size_t basic_size, const char* doc) {
  PyTypeObject type{};
  Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
  type.tp_name = name;
  type.tp_basicsize = static_cast<Py_ssize_t>(basic_size);
  type.tp_flags = Py_TPFLAGS_DEFAULT;
  type.tp_doc = doc;
  return type;
}

// ---------------------------------------------------------------------------
// Plain value classes.

struct PdfObjectIdObject {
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
  return PyUnicode_FromFormat("PdfObjectId(%lu, %lu)", static_cast<unsigned long>(id->number),
                              static_cast<unsigned long>(id->generation));
}

PyGetSetDef object_id_getset[] = {
    {"object_number", object_id_number, nullptr, nullptr, nullptr},
    {"generation", object_id_generation, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject PdfObjectIdType = [] {
  PyTypeObject type = make_type("_corvane.PdfObjectId", sizeof(PdfObjectIdObject),
                                 "Identity of an indirect object: object number and generation.");
  type.tp_repr = object_id_repr;
  type.tp_getset = object_id_getset;
  return type;
}();

PyObject* new_object_id(const std::optional<corvane::core::PdfObjectId>& id) {
  if (!id) Py_RETURN_NONE;
  auto* object = PyObject_New(PdfObjectIdObject, &PdfObjectIdType);
  if (object == nullptr) return nullptr;
  object->number = id->number;
  object->generation = id->generation;
  return reinterpret_cast<PyObject*>(object);
}

struct CountsObject {
  PyObject_HEAD
  std::size_t total;
  std::size_t passed;
  std::size_t failed;
};

PyObject* counts_total(PyObject* self, void*) { return new_size(reinterpret_cast<CountsObject*>(self)->total); }
PyObject* counts_passed(PyObject* self, void*) { return new_size(reinterpret_cast<CountsObject*>(self)->passed); }
PyObject* counts_failed(PyObject* self, void*) { return new_size(reinterpret_cast<CountsObject*>(self)->failed); }
PyObject* counts_repr(PyObject* self) {
  const auto* counts = reinterpret_cast<CountsObject*>(self);
  return PyUnicode_FromFormat("ValidationCounts(total=%zu, passed=%zu, failed=%zu)", counts->total,
                              counts->passed, counts->failed);
}
PyObject* check_counts_repr(PyObject* self) {
  return PyUnicode_FromFormat("ValidationCheckCounts(failed=%zu)",
                              reinterpret_cast<CountsObject*>(self)->failed);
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
  return type;
}();

PyTypeObject ValidationCheckCountsType = [] {
  PyTypeObject type = make_type("_corvane.ValidationCheckCounts", sizeof(CountsObject),
                                 "Check counts of a report: the number of failed individual checks.");
  type.tp_repr = check_counts_repr;
  type.tp_getset = check_counts_getset;
  return type;
}();

PyObject* new_counts(PyTypeObject* type, std::size_t total, std::size_t passed, std::size_t failed) {
  auto* object = PyObject_New(CountsObject, type);
  if (object == nullptr) return nullptr;
  object->total = total;
  object->passed = passed;
  object->failed = failed;
  return reinterpret_cast<PyObject*>(object);
}

struct PdfDocumentObject {
  PyObject_HEAD
  PyObject* version;  // str
  bool encrypted;
  std::size_t page_count;
  std::size_t object_count;
};

void document_dealloc(PyObject* self) {
  Py_XDECREF(reinterpret_cast<PdfDocumentObject*>(self)->version);
  PyObject_Free(self);
}
PyObject* document_version(PyObject* self, void*) {
  PyObject* version = reinterpret_cast<PdfDocumentObject*>(self)->version;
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
  const char* version = PyUnicode_AsUTF8AndSize(document->version, &length);
  if (version == nullptr) return nullptr;
  const std::string quoted = corvane::core::quoted(std::string_view(version, static_cast<std::size_t>(length)));
  return PyUnicode_FromFormat("PdfDocument(version=%s, encrypted=%s, page_count=%zu, object_count=%zu)",
                              quoted.c_str(), document->encrypted ? "true" : "false",
                              document->page_count, document->object_count);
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
  return type;
}();

PyObject* new_document(const corvane::model::PdfDocument& document) {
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
  PyObject_HEAD
  std::unique_ptr<Value> value;
};

template <class Value>
void owning_dealloc(PyObject* self) {
  reinterpret_cast<OwningObject<Value>*>(self)->value.~unique_ptr<Value>();
  PyObject_Free(self);
}

template <class Value>
PyObject* new_owning(PyTypeObject* type, Value value) {
  auto* object = PyObject_New(OwningObject<Value>, type);
  if (object == nullptr) return nullptr;
  try {
    new (&object->value) std::unique_ptr<Value>(std::make_unique<Value>(std::move(value)));
  } catch (const std::bad_alloc&) {
    new (&object->value) std::unique_ptr<Value>();
    Py_DECREF(object);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject*>(object);
}

template <class Value>
const Value& value_of(PyObject* self) {
  return *reinterpret_cast<OwningObject<Value>*>(self)->value;
}

using corvane::core::ValidationFailure;
using corvane::validation::ValidationReport;

PyObject* failure_rule_id(PyObject* self, void*) { return new_text(value_of<ValidationFailure>(self).rule_id); }
PyObject* failure_message(PyObject* self, void*) { return new_text(value_of<ValidationFailure>(self).message); }
PyObject* failure_object_id(PyObject* self, void*) { return new_object_id(value_of<ValidationFailure>(self).object_id); }
PyObject* failure_category(PyObject* self, void*) {
  return enum_member("FailureCategory", corvane::core::as_str(value_of<ValidationFailure>(self).category));
}
PyObject* failure_repr(PyObject* self) {
  const ValidationFailure& entry = value_of<ValidationFailure>(self);
  const std::string text = "ValidationFailure(rule_id=" + corvane::core::quoted(entry.rule_id) +
                           ", category=" + corvane::core::display(entry.category) +
                           ", message=" + corvane::core::quoted(entry.message) + ")";
  return new_text(text);
}
PyObject* failure_str(PyObject* self) { return new_text(value_of<ValidationFailure>(self).display()); }

PyGetSetDef failure_getset[] = {
    {"rule_id", failure_rule_id, nullptr, nullptr, nullptr},
    {"message", failure_message, nullptr, nullptr, nullptr},
    {"object_id", failure_object_id, nullptr, nullptr, nullptr},
    {"category", failure_category, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject ValidationFailureType = [] {
  PyTypeObject type = make_type("_corvane.ValidationFailure", sizeof(OwningObject<ValidationFailure>),
                                 "One failed rule: identifier, message, optional object and category.");
  type.tp_dealloc = owning_dealloc<ValidationFailure>;
  type.tp_repr = failure_repr;
  type.tp_str = failure_str;
  type.tp_getset = failure_getset;
  return type;
}();

PyObject* report_source(PyObject* self, void*) {
  const auto& source = value_of<ValidationReport>(self).source;
  if (!source) Py_RETURN_NONE;
  return new_text(*source);
}
PyObject* report_profile(PyObject* self, void*) {
  return enum_member("ValidationProfile", corvane::core::as_str(value_of<ValidationReport>(self).profile));
}
PyObject* report_is_compliant(PyObject* self, void*) {
  return PyBool_FromLong(value_of<ValidationReport>(self).is_compliant);
}
PyObject* report_rules(PyObject* self, void*) {
  const auto& rules = value_of<ValidationReport>(self).rules;
  return new_counts(&ValidationCountsType, rules.total, rules.passed, rules.failed);
}
PyObject* report_checks(PyObject* self, void*) {
  return new_counts(&ValidationCheckCountsType, 0, 0, value_of<ValidationReport>(self).checks.failed);
}
PyObject* report_document(PyObject* self, void*) {
  return new_document(value_of<ValidationReport>(self).document);
}
PyObject* report_failures(PyObject* self, void*) {
  const auto& failures = value_of<ValidationReport>(self).failures;
  Ref list(PyList_New(static_cast<Py_ssize_t>(failures.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < failures.size(); ++i) {
    PyObject* item = new_owning(&ValidationFailureType, failures[i]);
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}
PyObject* report_repr(PyObject* self) {
  const ValidationReport& report = value_of<ValidationReport>(self);
  const std::string profile = corvane::core::quoted(corvane::core::as_str(report.profile));
  return PyUnicode_FromFormat("ValidationReport(profile=%s, is_compliant=%s, failures=%zu)",
                              profile.c_str(), report.is_compliant ? "true" : "false",
                              report.failures.size());
}
PyObject* report_str(PyObject* self) { return new_text(value_of<ValidationReport>(self).display()); }
PyObject* report_to_json(PyObject* self, PyObject*) {
  try {
    return new_text(value_of<ValidationReport>(self).to_json());
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
    return nullptr;
  }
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

PyMethodDef report_methods[] = {
    {"to_json", report_to_json, METH_NOARGS,
     "to_json($self)\n--\n\nThe report as compact JSON text."},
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
  return type;
}();

// ---------------------------------------------------------------------------
// SafetyLimits: twelve writable bounds. A call borrows the instance while it runs, so a
// concurrent write from another thread is refused instead of racing the copy.

struct SafetyLimitsObject {
  PyObject_HEAD
  SafetyLimits limits;
  Py_ssize_t borrows;
};

using LimitField = std::uint64_t SafetyLimits::*;

struct LimitDescriptor {
  const char* name;
  LimitField field;
  const char* default_constant;
};

constexpr std::array<LimitDescriptor, 12> LIMIT_FIELDS = {{
    {"max_input_size", &SafetyLimits::max_input_size, "DEFAULT_MAX_INPUT_SIZE"},
    {"max_decoded_stream_size", &SafetyLimits::max_decoded_stream_size, "DEFAULT_MAX_DECODED_STREAM_SIZE"},
    {"max_total_decoded_content_size", &SafetyLimits::max_total_decoded_content_size,
     "DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE"},
    {"max_form_invocations", &SafetyLimits::max_form_invocations, "DEFAULT_MAX_FORM_INVOCATIONS"},
    {"max_object_count", &SafetyLimits::max_object_count, "DEFAULT_MAX_OBJECT_COUNT"},
    {"max_reference_depth", &SafetyLimits::max_reference_depth, "DEFAULT_MAX_REFERENCE_DEPTH"},
    {"max_xref_revisions", &SafetyLimits::max_xref_revisions, "DEFAULT_MAX_XREF_REVISIONS"},
    {"max_table_span", &SafetyLimits::max_table_span, "DEFAULT_MAX_TABLE_SPAN"},
    {"max_table_grid_rows", &SafetyLimits::max_table_grid_rows, "DEFAULT_MAX_TABLE_GRID_ROWS"},
    {"max_table_grid_columns", &SafetyLimits::max_table_grid_columns, "DEFAULT_MAX_TABLE_GRID_COLUMNS"},
    {"max_table_grid_cells", &SafetyLimits::max_table_grid_cells, "DEFAULT_MAX_TABLE_GRID_CELLS"},
    {"max_unicode_cmap_mappings", &SafetyLimits::max_unicode_cmap_mappings,
     "DEFAULT_MAX_UNICODE_CMAP_MAPPINGS"},
}};

// An unsigned 64-bit integer, with the standard conversion errors naming the argument.
std::optional<std::uint64_t> to_u64(PyObject* value, const char* name) {
  Ref index(PyNumber_Index(value));
  if (!index) {
    PyErr_Format(PyExc_TypeError, "argument '%s': '%.200s' object cannot be interpreted as an integer",
                 name, Py_TYPE(value)->tp_name);
    return std::nullopt;
  }
  const unsigned long long converted = PyLong_AsUnsignedLongLong(index.get());
  if (converted == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
      PyErr_Clear();
      const int negative = PyObject_RichCompareBool(index.get(), Py_False, Py_LT);
      PyErr_Format(PyExc_OverflowError, "argument '%s': %s", name,
                   negative == 1 ? "can't convert negative int to unsigned"
                                 : "int too big to convert");
    }
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(converted);
}

PyObject* limits_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {
      "max_input_size", "max_decoded_stream_size", "max_total_decoded_content_size",
      "max_form_invocations", "max_object_count", "max_reference_depth", "max_xref_revisions",
      "max_table_span", "max_table_grid_rows", "max_table_grid_columns", "max_table_grid_cells",
      "max_unicode_cmap_mappings", nullptr};
  std::array<PyObject*, 12> values{};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$OOOOOOOOOOOO:SafetyLimits",
                                   const_cast<char**>(keywords), &values[0], &values[1],
                                   &values[2], &values[3], &values[4], &values[5], &values[6],
                                   &values[7], &values[8], &values[9], &values[10], &values[11])) {
    return nullptr;
  }
  SafetyLimits limits = SafetyLimits::defaults();
  for (std::size_t i = 0; i < LIMIT_FIELDS.size(); ++i) {
    if (values[i] == nullptr || values[i] == Py_None) continue;
    const auto converted = to_u64(values[i], LIMIT_FIELDS[i].name);
    if (!converted) return nullptr;
    limits.*LIMIT_FIELDS[i].field = *converted;
  }
  auto* object = reinterpret_cast<SafetyLimitsObject*>(type->tp_alloc(type, 0));
  if (object == nullptr) return nullptr;
  object->limits = limits;
  object->borrows = 0;
  return reinterpret_cast<PyObject*>(object);
}

PyObject* limits_get(PyObject* self, void* closure) {
  const auto& descriptor = *static_cast<const LimitDescriptor*>(closure);
  return PyLong_FromUnsignedLongLong(reinterpret_cast<SafetyLimitsObject*>(self)->limits.*descriptor.field);
}

int limits_set(PyObject* self, PyObject* value, void* closure) {
  const auto& descriptor = *static_cast<const LimitDescriptor*>(closure);
  auto* object = reinterpret_cast<SafetyLimitsObject*>(self);
  if (value == nullptr) {
    PyErr_Format(PyExc_AttributeError, "cannot delete attribute '%s'", descriptor.name);
    return -1;
  }
  const auto converted = to_u64(value, descriptor.name);
  if (!converted) return -1;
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
  for (std::size_t i = 0; i < LIMIT_FIELDS.size(); ++i) {
    if (i > 0) text += ", ";
    text += LIMIT_FIELDS[i].name;
    text += '=';
    text += std::to_string(limits.*LIMIT_FIELDS[i].field);
  }
  text += ")";
  return new_text(text);
}

PyTypeObject SafetyLimitsType = make_type("_corvane.SafetyLimits", sizeof(SafetyLimitsObject), nullptr);

PyObject* limits_unlimited(PyObject*, PyObject*) {
  auto* object = reinterpret_cast<SafetyLimitsObject*>(SafetyLimitsType.tp_alloc(&SafetyLimitsType, 0));
  if (object == nullptr) return nullptr;
  object->limits = SafetyLimits::unlimited();
  object->borrows = 0;
  return reinterpret_cast<PyObject*>(object);
}

std::array<PyGetSetDef, 13> limits_getset = [] {
  std::array<PyGetSetDef, 13> table{};
  for (std::size_t i = 0; i < LIMIT_FIELDS.size(); ++i) {
    table[i] = {LIMIT_FIELDS[i].name, limits_get, limits_set, nullptr,
                const_cast<LimitDescriptor*>(&LIMIT_FIELDS[i])};
  }
  return table;
}();

PyMethodDef limits_methods[] = {
    {"unlimited", limits_unlimited, METH_NOARGS | METH_STATIC,
     "unlimited()\n--\n\nDisable all configurable safety limits. Use only with trusted files."},
    {nullptr, nullptr, 0, nullptr},
};

constexpr const char* SAFETY_LIMITS_DOC =
    "SafetyLimits(*, max_input_size=None, max_decoded_stream_size=None, "
    "max_total_decoded_content_size=None, max_form_invocations=None, max_object_count=None, "
    "max_reference_depth=None, max_xref_revisions=None, max_table_span=None, "
    "max_table_grid_rows=None, max_table_grid_columns=None, max_table_grid_cells=None, "
    "max_unicode_cmap_mappings=None)\n--\n\n"
    "Resource bounds of a validation; a limit left out or None takes its default.";

void init_safety_limits_type() {
  SafetyLimitsType.tp_doc = SAFETY_LIMITS_DOC;
  SafetyLimitsType.tp_new = limits_new;
  SafetyLimitsType.tp_repr = limits_repr;
  SafetyLimitsType.tp_getset = limits_getset.data();
  SafetyLimitsType.tp_methods = limits_methods;
}

// Holds a borrow on a SafetyLimits instance for the duration of one call.
class LimitsBorrow {
 public:
  explicit LimitsBorrow(SafetyLimitsObject* object) : object_(object) {
    if (object_ != nullptr) ++object_->borrows;
  }
  LimitsBorrow(const LimitsBorrow&) = delete;
  LimitsBorrow& operator=(const LimitsBorrow&) = delete;
  ~LimitsBorrow() {
    if (object_ != nullptr) --object_->borrows;
  }

 private:
  SafetyLimitsObject* object_;
};

// ---------------------------------------------------------------------------
// Argument conversion.

struct CallOptions {
  corvane::core::ValidationOptions options;
  SafetyLimitsObject* limits_object = nullptr;
};

bool convert_profile(PyObject* profile, std::optional<ValidationProfile>& out) {
  if (profile == nullptr || profile == Py_None) return true;
  Ref module(PyImport_ImportModule("corvane._enums"));
  if (!module) return false;
  Ref enumeration(PyObject_GetAttrString(module.get(), "ValidationProfile"));
  if (!enumeration) return false;

  Ref text;
  if (PyUnicode_Check(profile)) {
    Py_INCREF(profile);
    text = Ref(profile);
  } else {
    const int is_member = PyObject_IsInstance(profile, enumeration.get());
    if (is_member < 0) return false;
    if (is_member == 0) {
      PyErr_SetString(PyExc_TypeError, "profile must be a ValidationProfile, a string, or None");
      return false;
    }
    Ref value(PyObject_GetAttrString(profile, "value"));
    if (!value) return false;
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
  auto parsed = corvane::core::profile_from_str(std::string_view(utf8, static_cast<std::size_t>(length)));
  if (const auto* error = std::get_if<corvane::core::ParseValidationProfileError>(&parsed)) {
    PyErr_SetString(PyExc_ValueError, error->display().c_str());
    return false;
  }
  out = std::get<ValidationProfile>(parsed);
  return true;
}

bool convert_options(PyObject* profile, PyObject* limits, CallOptions& out) {
  if (limits != nullptr && limits != Py_None) {
    if (!PyObject_TypeCheck(limits, &SafetyLimitsType)) {
      PyErr_Format(PyExc_TypeError, "argument 'limits': '%.200s' object is not a SafetyLimits instance",
                   Py_TYPE(limits)->tp_name);
      return false;
    }
    out.limits_object = reinterpret_cast<SafetyLimitsObject*>(limits);
    out.options.limits = out.limits_object->limits;  // copied: later writes don't reach this run
  }
  return convert_profile(profile, out.options.profile);
}

// A path as native bytes: str is encoded with the file-system encoding, path-like
// objects go through os.fspath.
bool convert_path(PyObject* path, std::string& out) {
  if (!PyUnicode_Check(path) && !PyBytes_Check(path) && !PyObject_HasAttrString(path, "__fspath__")) {
    PyErr_Format(PyExc_TypeError, "argument 'path': expected str or os.PathLike object, not %.200s",
                 Py_TYPE(path)->tp_name);
    return false;
  }
  PyObject* encoded = nullptr;
  if (!PyUnicode_FSConverter(path, &encoded)) return false;
  Ref owner(encoded);
  out.assign(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
  return true;
}

// ---------------------------------------------------------------------------
// Running a validation without the interpreter lock.

using Outcome = std::variant<std::monostate, ValidationReport, bool, ValidationError, std::string>;

template <class Work>
Outcome run_released(Work&& work) {
  Outcome outcome;
  Py_BEGIN_ALLOW_THREADS
  try {
    outcome = work();
  } catch (const ValidationError& error) {
    outcome = error;
  } catch (const std::bad_alloc&) {
    outcome = std::string("out of memory");
  } catch (const std::exception& error) {
    outcome = std::string(error.what());
  }
  Py_END_ALLOW_THREADS
  return outcome;
}

PyObject* raise_validation_error(PyObject* module, const ValidationError& error) {
  const ModuleState& state = state_of(module);
  if (const auto* io = std::get_if<corvane::core::validation_errors::InputIo>(&error.value())) {
    PyErr_SetString(error.is_not_found() ? PyExc_FileNotFoundError : PyExc_OSError, io->text.c_str());
    return nullptr;
  }
  PyObject* type = state.parse_error;
  switch (error.kind()) {
    case ValidationErrorKind::SafetyLimit: type = state.safety_limit_error; break;
    case ValidationErrorKind::Profile: type = state.profile_error; break;
    case ValidationErrorKind::Parser:
    case ValidationErrorKind::InputIo: break;
  }
  Ref message(new_text(error.display()));
  if (!message) return nullptr;
  PyErr_SetObject(type, message.get());
  return nullptr;
}

PyObject* finish(PyObject* module, Outcome outcome, const std::string* source) {
  if (auto* report = std::get_if<ValidationReport>(&outcome)) {
    if (source != nullptr) report->source = *source;
    return new_owning(&ValidationReportType, std::move(*report));
  }
  if (const auto* compliant = std::get_if<bool>(&outcome)) return PyBool_FromLong(*compliant);
  if (const auto* error = std::get_if<ValidationError>(&outcome)) return raise_validation_error(module, *error);
  if (const auto* internal = std::get_if<std::string>(&outcome)) {
    PyErr_Format(PyExc_RuntimeError, "internal error: %s", internal->c_str());
    return nullptr;
  }
  PyErr_SetString(PyExc_SystemError, "validation returned no result");
  return nullptr;
}

enum class Query { Report, Compliance };

PyObject* validate_path_call(PyObject* module, PyObject* args, PyObject* kwargs, Query query,
                             const char* format) {
  static const char* keywords[] = {"path", "profile", "limits", nullptr};
  PyObject* path = nullptr;
  PyObject* profile = nullptr;
  PyObject* limits = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords), &path,
                                   &profile, &limits)) {
    return nullptr;
  }
  std::string native_path;
  CallOptions call;
  if (!convert_path(path, native_path) || !convert_options(profile, limits, call)) return nullptr;

  LimitsBorrow borrow(call.limits_object);
  Outcome outcome = run_released([&]() -> Outcome {
    if (query == Query::Compliance) return corvane::validation::is_pdf_compliant(native_path, call.options);
    return corvane::validation::validate_pdf(native_path, call.options);
  });
  return finish(module, std::move(outcome), nullptr);
}

PyObject* validate_bytes_call(PyObject* module, PyObject* args, PyObject* kwargs, Query query,
                              const char* format) {
  static const char* keywords[] = {"data", "profile", "limits", nullptr};
  PyObject* data = nullptr;
  PyObject* profile = nullptr;
  PyObject* limits = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords),
                                   &PyBytes_Type, &data, &profile, &limits)) {
    return nullptr;
  }
  CallOptions call;
  if (!convert_options(profile, limits, call)) return nullptr;

  // bytes are immutable and the argument keeps them alive for the whole call, so the
  // core reads them in place without a copy.
  const std::string_view bytes(PyBytes_AS_STRING(data), static_cast<std::size_t>(PyBytes_GET_SIZE(data)));
  LimitsBorrow borrow(call.limits_object);
  Outcome outcome = run_released([&]() -> Outcome {
    if (query == Query::Compliance) return corvane::validation::is_pdf_compliant_bytes(bytes, call.options);
    return corvane::validation::validate_pdf_bytes(bytes, call.options);
  });
  return finish(module, std::move(outcome), nullptr);
}

PyObject* py_validate_pdf(PyObject* module, PyObject* args, PyObject* kwargs) {
  return validate_path_call(module, args, kwargs, Query::Report, "O|$OO:validate_pdf");
}
PyObject* py_validate_pdf_bytes(PyObject* module, PyObject* args, PyObject* kwargs) {
  return validate_bytes_call(module, args, kwargs, Query::Report, "O!|$OO:validate_pdf_bytes");
}
PyObject* py_is_pdf_compliant(PyObject* module, PyObject* args, PyObject* kwargs) {
  return validate_path_call(module, args, kwargs, Query::Compliance, "O|$OO:is_pdf_compliant");
}
PyObject* py_is_pdf_compliant_bytes(PyObject* module, PyObject* args, PyObject* kwargs) {
  return validate_bytes_call(module, args, kwargs, Query::Compliance, "O!|$OO:is_pdf_compliant_bytes");
}

// One tuple per rule row: the id as the catalogue writes it, the profiles that evaluate
// the rule (ValidationProfile members, in profile order) and its FailureCategory.
PyObject* new_rule_row(const corvane::core::Rule& rule) {
  Ref profiles(PyList_New(0));
  if (!profiles) return nullptr;
  for (const ValidationProfile profile : corvane::core::ALL_PROFILES) {
    if (!rule.profiles.contains(profile)) continue;
    Ref member(enum_member("ValidationProfile", corvane::core::as_str(profile)));
    if (!member || PyList_Append(profiles.get(), member.get()) < 0) return nullptr;
  }
  Ref id(new_text(rule.id));
  if (!id) return nullptr;
  Ref evaluated_by(PyList_AsTuple(profiles.get()));
  if (!evaluated_by) return nullptr;
  Ref category(enum_member("FailureCategory", corvane::core::as_str(rule.category)));
  if (!category) return nullptr;
  return PyTuple_Pack(3, id.get(), evaluated_by.get(), category.get());
}

PyObject* py_rule_rows(PyObject*, PyObject*) {
  const std::vector<const corvane::core::Rule*> rows = corvane::validation::catalogue_rules();
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const corvane::core::Rule* rule : rows) {
    Ref row(new_rule_row(*rule));
    if (!row || PyList_Append(list.get(), row.get()) < 0) return nullptr;
  }
  return list.release();
}

PyMethodDef module_methods[] = {
    {"validate_pdf", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_validate_pdf)),
     METH_VARARGS | METH_KEYWORDS,
     "validate_pdf(path, *, profile=None, limits=None)\n--\n\n"
     "Validate the PDF file at `path` and return a ValidationReport."},
    {"validate_pdf_bytes", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_validate_pdf_bytes)),
     METH_VARARGS | METH_KEYWORDS,
     "validate_pdf_bytes(data, *, profile=None, limits=None)\n--\n\n"
     "Validate a PDF given as bytes and return a ValidationReport."},
    {"is_pdf_compliant", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_is_pdf_compliant)),
     METH_VARARGS | METH_KEYWORDS,
     "is_pdf_compliant(path, *, profile=None, limits=None)\n--\n\n"
     "Answer whether the PDF file at `path` conforms, stopping at the first failed rule."},
    {"is_pdf_compliant_bytes",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_is_pdf_compliant_bytes)),
     METH_VARARGS | METH_KEYWORDS,
     "is_pdf_compliant_bytes(data, *, profile=None, limits=None)\n--\n\n"
     "Answer whether a PDF given as bytes conforms, stopping at the first failed rule."},
    {"rule_rows", py_rule_rows, METH_NOARGS,
     "rule_rows()\n--\n\n"
     "Every rule of the catalogue as (id, profiles, category), in catalogue order."},
    {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------
// Module initialization.

int add_public(PyObject* module, const char* name, PyObject* value) {
  Ref owned(value);
  if (!owned) return -1;
  Ref all(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all = Ref(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return -1;
  }
  Ref text(PyUnicode_FromString(name));
  if (!text || PyList_Append(all.get(), text.get()) < 0) return -1;
  return PyObject_SetAttrString(module, name, owned.get());
}

PyObject* new_exception(const char* name, PyObject* base) {
  PyObject* type = PyErr_NewException(name, base, nullptr);
  if (type == nullptr) Py_FatalError("Failed to initialize new exception type.");
  return type;
}

PyObject* type_object(PyTypeObject* type) {
  Py_INCREF(type);
  return reinterpret_cast<PyObject*>(type);
}

int ready_types() {
  init_safety_limits_type();
  for (PyTypeObject* type : {&SafetyLimitsType, &PdfObjectIdType, &ValidationFailureType,
                             &ValidationCountsType, &ValidationCheckCountsType, &PdfDocumentType,
                             &ValidationReportType}) {
    if (PyType_Ready(type) < 0) return -1;
  }
  for (const LimitDescriptor& descriptor : LIMIT_FIELDS) {
    Ref value(PyLong_FromUnsignedLongLong(SafetyLimits::defaults().*descriptor.field));
    if (!value || PyDict_SetItemString(SafetyLimitsType.tp_dict, descriptor.default_constant, value.get()) < 0) {
      return -1;
    }
  }
  PyType_Modified(&SafetyLimitsType);
  return 0;
}

int module_exec(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "_corvane can only initialize a module object");
    return -1;
  }
  if (ready_types() < 0) return -1;
  ModuleState& state = state_of(module);
  state.validation_error = new_exception("_corvane.ValidationError", PyExc_Exception);
  state.parse_error = new_exception("_corvane.ParseError", state.validation_error);
  state.safety_limit_error = new_exception("_corvane.SafetyLimitError", state.validation_error);
  state.profile_error = new_exception("_corvane.ProfileError", state.validation_error);

  Py_INCREF(state.validation_error);
  Py_INCREF(state.parse_error);
  Py_INCREF(state.safety_limit_error);
  Py_INCREF(state.profile_error);
  if (add_public(module, "ValidationError", state.validation_error) < 0 ||
      add_public(module, "ParseError", state.parse_error) < 0 ||
      add_public(module, "SafetyLimitError", state.safety_limit_error) < 0 ||
      add_public(module, "ProfileError", state.profile_error) < 0 ||
      add_public(module, "SafetyLimits", type_object(&SafetyLimitsType)) < 0 ||
      add_public(module, "PdfObjectId", type_object(&PdfObjectIdType)) < 0 ||
      add_public(module, "ValidationFailure", type_object(&ValidationFailureType)) < 0 ||
      add_public(module, "ValidationCounts", type_object(&ValidationCountsType)) < 0 ||
      add_public(module, "ValidationCheckCounts", type_object(&ValidationCheckCountsType)) < 0 ||
      add_public(module, "PdfDocument", type_object(&PdfDocumentType)) < 0 ||
      add_public(module, "ValidationReport", type_object(&ValidationReportType)) < 0) {
    return -1;
  }
  for (const char* name : {"is_pdf_compliant", "is_pdf_compliant_bytes", "validate_pdf", "validate_pdf_bytes"}) {
    if (add_public(module, name, PyObject_GetAttrString(module, name)) < 0) return -1;
  }
  return 0;
}

int module_traverse(PyObject* module, visitproc visit, void* arg) {
  const ModuleState& state = state_of(module);
  Py_VISIT(state.validation_error);
  Py_VISIT(state.parse_error);
  Py_VISIT(state.safety_limit_error);
  Py_VISIT(state.profile_error);
  return 0;
}

int module_clear(PyObject* module) {
  ModuleState& state = state_of(module);
  Py_CLEAR(state.validation_error);
  Py_CLEAR(state.parse_error);
  Py_CLEAR(state.safety_limit_error);
  Py_CLEAR(state.profile_error);
  return 0;
}

void module_free(void* module) { module_clear(static_cast<PyObject*>(module)); }

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_USED},
#endif
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_corvane",
    "Native core of corvane: PDF/A and PDF/UA validation.",
    sizeof(ModuleState),
    module_methods,
    module_slots,
    module_traverse,
    module_clear,
    module_free,
};

}  // namespace

extern "C" {

PyMODINIT_FUNC PyInit__corvane(void) { return PyModuleDef_Init(&module_def); }

// The export hook of interpreters that load modules from their slot arrays.
Py_EXPORTED_SYMBOL PyModuleDef_Slot* PyModExport__corvane(void) { return module_slots; }

}
