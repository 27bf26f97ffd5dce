import os
from typing import ClassVar, Optional, Union

from ._enums import FailureCategory, ValidationProfile

_Path = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes]
_Profile = Union[ValidationProfile, str, None]

class ValidationError(Exception): ...
class ParseError(ValidationError): ...
class SafetyLimitError(ValidationError): ...
class ProfileError(ValidationError): ...

class SafetyLimits:
    DEFAULT_MAX_INPUT_SIZE: ClassVar[int]
    DEFAULT_MAX_DECODED_STREAM_SIZE: ClassVar[int]
    DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE: ClassVar[int]
    DEFAULT_MAX_FORM_INVOCATIONS: ClassVar[int]
    DEFAULT_MAX_OBJECT_COUNT: ClassVar[int]
    DEFAULT_MAX_REFERENCE_DEPTH: ClassVar[int]
    DEFAULT_MAX_XREF_REVISIONS: ClassVar[int]
    DEFAULT_MAX_TABLE_SPAN: ClassVar[int]
    DEFAULT_MAX_TABLE_GRID_ROWS: ClassVar[int]
    DEFAULT_MAX_TABLE_GRID_COLUMNS: ClassVar[int]
    DEFAULT_MAX_TABLE_GRID_CELLS: ClassVar[int]
    DEFAULT_MAX_UNICODE_CMAP_MAPPINGS: ClassVar[int]
    max_input_size: int
    max_decoded_stream_size: int
    max_total_decoded_content_size: int
    max_form_invocations: int
    max_object_count: int
    max_reference_depth: int
    max_xref_revisions: int
    max_table_span: int
    max_table_grid_rows: int
    max_table_grid_columns: int
    max_table_grid_cells: int
    max_unicode_cmap_mappings: int
    def __init__(
        self,
        *,
        max_input_size: Optional[int] = None,
        max_decoded_stream_size: Optional[int] = None,
        max_total_decoded_content_size: Optional[int] = None,
        max_form_invocations: Optional[int] = None,
        max_object_count: Optional[int] = None,
        max_reference_depth: Optional[int] = None,
        max_xref_revisions: Optional[int] = None,
        max_table_span: Optional[int] = None,
        max_table_grid_rows: Optional[int] = None,
        max_table_grid_columns: Optional[int] = None,
        max_table_grid_cells: Optional[int] = None,
        max_unicode_cmap_mappings: Optional[int] = None,
    ) -> None: ...
    @staticmethod
    def unlimited() -> SafetyLimits: ...

class PdfObjectId:
    def __reduce__(self) -> tuple[object, ...]: ...
    @property
    def object_number(self) -> int: ...
    @property
    def generation(self) -> int: ...

class ValidationFailure:
    def __reduce__(self) -> tuple[object, ...]: ...
    @property
    def rule_id(self) -> str: ...
    @property
    def message(self) -> str: ...
    @property
    def object_id(self) -> Optional[PdfObjectId]: ...
    @property
    def category(self) -> FailureCategory: ...
    @property
    def pages(self) -> Optional[tuple[int, ...]]:
        """The first few pages (from 1) its object sits on; None unless located."""
    @property
    def page_count(self) -> Optional[int]:
        """How many pages its object sits on in all; None unless located."""

class ValidationCounts:
    def __reduce__(self) -> tuple[object, ...]: ...
    @property
    def total(self) -> int: ...
    @property
    def passed(self) -> int: ...
    @property
    def failed(self) -> int: ...

class ValidationCheckCounts:
    def __reduce__(self) -> tuple[object, ...]: ...
    @property
    def failed(self) -> int: ...

class PdfDocument:
    def __reduce__(self) -> tuple[object, ...]: ...
    @property
    def version(self) -> str: ...
    @property
    def encrypted(self) -> bool: ...
    @property
    def page_count(self) -> int: ...
    @property
    def object_count(self) -> int: ...

class ValidationReport:
    def __reduce__(self) -> tuple[object, ...]: ...
    @property
    def source(self) -> Optional[str]: ...
    @property
    def profile(self) -> ValidationProfile: ...
    @property
    def is_compliant(self) -> bool: ...
    @property
    def rules(self) -> ValidationCounts: ...
    @property
    def checks(self) -> ValidationCheckCounts: ...
    @property
    def document(self) -> PdfDocument: ...
    @property
    def failures(self) -> list[ValidationFailure]: ...
    def to_json(self) -> str: ...

class ComplianceResult:
    """True in a condition when the document is compliant."""
    def __bool__(self) -> bool: ...
    def __reduce__(self) -> tuple[object, ...]: ...
    @property
    def is_compliant(self) -> bool: ...
    @property
    def profile(self) -> ValidationProfile: ...
    @property
    def first_failed_rule_id(self) -> Optional[str]: ...

def validate_pdf(
    path: _Path,
    *,
    profile: _Profile = None,
    limits: Optional[SafetyLimits] = None,
    locate_pages: bool = False,
) -> ValidationReport: ...
def validate_pdf_bytes(
    data: bytes,
    *,
    profile: _Profile = None,
    limits: Optional[SafetyLimits] = None,
    locate_pages: bool = False,
) -> ValidationReport: ...
def is_pdf_compliant(
    path: _Path, *, profile: _Profile = None, limits: Optional[SafetyLimits] = None
) -> ComplianceResult: ...
def is_pdf_compliant_bytes(
    data: bytes, *, profile: _Profile = None, limits: Optional[SafetyLimits] = None
) -> ComplianceResult: ...
def declared_profiles(
    path_or_bytes: Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes],
    *,
    limits: Optional[SafetyLimits] = None,
) -> list[ValidationProfile]: ...
def _parse_profile(name: Union[ValidationProfile, str]) -> ValidationProfile: ...
def _restore(kind: str, state: tuple[object, ...]) -> object: ...
def rule_rows() -> list[tuple[str, tuple[ValidationProfile, ...], FailureCategory]]: ...

__all__: list[str]
