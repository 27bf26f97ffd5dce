/*
 * Defines each metadata rule as an inline constexpr core::Rule made of an id, the set of profiles
 * it applies to and a failure category, then lists them in ALL. Because the rows are inline
 * variables, each row is one object across all translation units. So the references held by
 * FieldPair::rule and the pointers in ALL name the same row everywhere. Every row here uses
 * FailureCategory::Metadata.
 */
#pragma once

// The rules of metadata, XMP and the document information dictionary, one row each: the only place
// their ids are written. A report prints the id of the profile it validates (see
// core::Rule::id_for).

#include "core/rule.hpp"

namespace corvane::metadata::rows {

// LEVEL_A profiles get this row. ID_CONFORMANCE takes every other PDFA profile through
// PDFA.without(core::LEVEL_A), so no profile gets both. A new row must also be added to ALL by
// hand, because nothing ties the two lists together.
inline constexpr core::Rule ID_CONFORMANCE_LEVEL_A{"PDFA1A-ID-CONFORMANCE-001", core::LEVEL_A,
                                                   core::FailureCategory::Metadata};
// ID_AMD_PREFIX, ID_CONFORMANCE_PREFIX, ID_PART, ID_PART_PREFIX and ID_SCHEMA all apply to the
// whole PDFA set. Among the identification rows, only the conformance and corrigendum rows are
// narrowed.
inline constexpr core::Rule ID_AMD_PREFIX{"PDFA1B-ID-AMD-PREFIX-001", core::PDFA,
                                          core::FailureCategory::Metadata};
// The profile set is computed at compile time because the row is constexpr, so without must stay
// usable in constant expressions.
inline constexpr core::Rule ID_CONFORMANCE{"PDFA1B-ID-CONFORMANCE-001",
                                           core::PDFA.without(core::LEVEL_A),
                                           core::FailureCategory::Metadata};
inline constexpr core::Rule ID_CONFORMANCE_PREFIX{"PDFA1B-ID-CONFORMANCE-PREFIX-001", core::PDFA,
                                                  core::FailureCategory::Metadata};
// One of three rows limited to core::PDFA_2_3, with XMP_ENCODING and XMP_PROPERTY_DEFINITION. Its
// id still carries the PDFA1B prefix written for every PDFA row here.
inline constexpr core::Rule ID_CORR_PREFIX{"PDFA1B-ID-CORR-PREFIX-001", core::PDFA_2_3,
                                           core::FailureCategory::Metadata};
inline constexpr core::Rule ID_PART{"PDFA1B-ID-PART-001", core::PDFA,
                                    core::FailureCategory::Metadata};
inline constexpr core::Rule ID_PART_PREFIX{"PDFA1B-ID-PART-PREFIX-001", core::PDFA,
                                           core::FailureCategory::Metadata};
inline constexpr core::Rule ID_SCHEMA{"PDFA1B-ID-SCHEMA-001", core::PDFA,
                                      core::FailureCategory::Metadata};
// The INFO rows apply only to core::PDFA_1 and are reported by validate_info_consistency. That
// function reports them in its own field order, not the alphabetical order used here.
inline constexpr core::Rule INFO_AUTHOR{"PDFA1B-INFO-AUTHOR-001", core::PDFA_1,
                                        core::FailureCategory::Metadata};
// CreationDate and ModDate are the date comparisons. compare_field skips them when the XMP date is
// recorded as malformed or missing.
inline constexpr core::Rule INFO_CREATIONDATE{"PDFA1B-INFO-CREATIONDATE-001", core::PDFA_1,
                                              core::FailureCategory::Metadata};
inline constexpr core::Rule INFO_CREATOR{"PDFA1B-INFO-CREATOR-001", core::PDFA_1,
                                         core::FailureCategory::Metadata};
inline constexpr core::Rule INFO_KEYWORDS{"PDFA1B-INFO-KEYWORDS-001", core::PDFA_1,
                                          core::FailureCategory::Metadata};
inline constexpr core::Rule INFO_MODDATE{"PDFA1B-INFO-MODDATE-001", core::PDFA_1,
                                         core::FailureCategory::Metadata};
inline constexpr core::Rule INFO_PRODUCER{"PDFA1B-INFO-PRODUCER-001", core::PDFA_1,
                                          core::FailureCategory::Metadata};
inline constexpr core::Rule INFO_SUBJECT{"PDFA1B-INFO-SUBJECT-001", core::PDFA_1,
                                         core::FailureCategory::Metadata};
// Reported first by validate_info_consistency, because its row sits at index 0 of the comparison
// table.
inline constexpr core::Rule INFO_TITLE{"PDFA1B-INFO-TITLE-001", core::PDFA_1,
                                       core::FailureCategory::Metadata};
// Shares core::PDFA_1 with the INFO rows, while METADATA_STRUCTURE below applies to the whole PDFA
// set.
inline constexpr core::Rule METADATA_FILTER{"PDFA1B-METADATA-FILTER-001", core::PDFA_1,
                                            core::FailureCategory::Metadata};
inline constexpr core::Rule METADATA_STRUCTURE{"PDFA1B-METADATA-STRUCTURE-001", core::PDFA,
                                               core::FailureCategory::Metadata};
inline constexpr core::Rule XMP{"PDFA1B-XMP-001", core::PDFA, core::FailureCategory::Metadata};
// Limited to core::PDFA_2_3. XMP_PACKET_ENCODING, despite its similar name, is a separate row that
// applies to all of PDFA.
inline constexpr core::Rule XMP_ENCODING{"PDFA1B-XMP-ENCODING-001", core::PDFA_2_3,
                                         core::FailureCategory::Metadata};
// The XMP_EXTENSION rows all apply to core::PDFA. They are ordered alphabetically by id, which
// groups them as container, field, property, schema and value type.
inline constexpr core::Rule XMP_EXTENSION_CONTAINER{"PDFA1B-XMP-EXTENSION-CONTAINER-001",
                                                    core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_FIELD_DESCRIPTION{
    "PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_FIELD_NAME{"PDFA1B-XMP-EXTENSION-FIELD-NAME-001",
                                                     core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_FIELD_VALUE_TYPE{
    "PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_FIELDS{"PDFA1B-XMP-EXTENSION-FIELDS-001", core::PDFA,
                                                 core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_PROPERTY_CATEGORY{
    "PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_PROPERTY_DEFINITION{
    "PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_PROPERTY_DESCRIPTION{
    "PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_PROPERTY_NAME{
    "PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_PROPERTY_VALUE_SHAPE{
    "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_PROPERTY_VALUE_TYPE{
    "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_SCHEMA_NAME{"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001",
                                                      core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_SCHEMA_NAMESPACE{
    "PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_SCHEMA_PREFIX{
    "PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_SCHEMA_PROPERTIES{
    "PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_SCHEMA_VALUE_TYPES{
    "PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_VALUE_TYPE_DESCRIPTION{
    "PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_VALUE_TYPE_FIELDS{
    "PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_VALUE_TYPE_NAME{
    "PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_VALUE_TYPE_NAMESPACE{
    "PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001", core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_EXTENSION_VALUE_TYPE_PREFIX{
    "PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001", core::PDFA, core::FailureCategory::Metadata};
// The two packet rows apply to the whole PDFA set, unlike XMP_ENCODING.
inline constexpr core::Rule XMP_PACKET_BYTES{"PDFA1B-XMP-PACKET-BYTES-001", core::PDFA,
                                             core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_PACKET_ENCODING{"PDFA1B-XMP-PACKET-ENCODING-001", core::PDFA,
                                                core::FailureCategory::Metadata};
// The predefined-property and predefined-value-type rows apply to all of PDFA, while
// XMP_PROPERTY_DEFINITION below is narrowed to PDFA_2_3.
inline constexpr core::Rule XMP_PREDEFINED_PROPERTY{"PDFA1B-XMP-PREDEFINED-PROPERTY-001",
                                                    core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_PREDEFINED_VALUE_TYPE{"PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
                                                      core::PDFA, core::FailureCategory::Metadata};
inline constexpr core::Rule XMP_PROPERTY_DEFINITION{
    "PDFA1B-XMP-PROPERTY-DEFINITION-001", core::PDFA_2_3, core::FailureCategory::Metadata};
// The UA rows apply to core::PDFUA under their own PDFUA1 ids. Five of them share suffixes with
// PDFA identification rows, yet they are separate objects, so a report can name them apart.
inline constexpr core::Rule UA_ID_AMD_PREFIX{"PDFUA1-ID-AMD-PREFIX-001", core::PDFUA,
                                             core::FailureCategory::Metadata};
inline constexpr core::Rule UA_ID_CORR_PREFIX{"PDFUA1-ID-CORR-PREFIX-001", core::PDFUA,
                                              core::FailureCategory::Metadata};
inline constexpr core::Rule UA_ID_PART{"PDFUA1-ID-PART-001", core::PDFUA,
                                       core::FailureCategory::Metadata};
inline constexpr core::Rule UA_ID_PART_PREFIX{"PDFUA1-ID-PART-PREFIX-001", core::PDFUA,
                                              core::FailureCategory::Metadata};
inline constexpr core::Rule UA_ID_SCHEMA{"PDFUA1-ID-SCHEMA-001", core::PDFUA,
                                         core::FailureCategory::Metadata};
// The language, structure and title rows for core::PDFUA have no same-named PDFA row in this
// table.
inline constexpr core::Rule UA_METADATA_LANGUAGE{"PDFUA1-METADATA-LANGUAGE-001", core::PDFUA,
                                                 core::FailureCategory::Metadata};
inline constexpr core::Rule UA_METADATA_STRUCTURE{"PDFUA1-METADATA-STRUCTURE-001", core::PDFUA,
                                                  core::FailureCategory::Metadata};
inline constexpr core::Rule UA_METADATA_TITLE{"PDFUA1-METADATA-TITLE-001", core::PDFUA,
                                              core::FailureCategory::Metadata};

// Every row above, for the catalogue.
inline constexpr const core::Rule* ALL[] = {
    &ID_CONFORMANCE_LEVEL_A,
    &ID_AMD_PREFIX,
    &ID_CONFORMANCE,
    &ID_CONFORMANCE_PREFIX,
    &ID_CORR_PREFIX,
    &ID_PART,
    &ID_PART_PREFIX,
    &ID_SCHEMA,
    &INFO_AUTHOR,
    &INFO_CREATIONDATE,
    &INFO_CREATOR,
    &INFO_KEYWORDS,
    &INFO_MODDATE,
    &INFO_PRODUCER,
    &INFO_SUBJECT,
    &INFO_TITLE,
    &METADATA_FILTER,
    &METADATA_STRUCTURE,
    &XMP,
    &XMP_ENCODING,
    &XMP_EXTENSION_CONTAINER,
    &XMP_EXTENSION_FIELD_DESCRIPTION,
    &XMP_EXTENSION_FIELD_NAME,
    &XMP_EXTENSION_FIELD_VALUE_TYPE,
    &XMP_EXTENSION_FIELDS,
    &XMP_EXTENSION_PROPERTY_CATEGORY,
    &XMP_EXTENSION_PROPERTY_DEFINITION,
    &XMP_EXTENSION_PROPERTY_DESCRIPTION,
    &XMP_EXTENSION_PROPERTY_NAME,
    &XMP_EXTENSION_PROPERTY_VALUE_SHAPE,
    &XMP_EXTENSION_PROPERTY_VALUE_TYPE,
    &XMP_EXTENSION_SCHEMA_NAME,
    &XMP_EXTENSION_SCHEMA_NAMESPACE,
    &XMP_EXTENSION_SCHEMA_PREFIX,
    &XMP_EXTENSION_SCHEMA_PROPERTIES,
    &XMP_EXTENSION_SCHEMA_VALUE_TYPES,
    &XMP_EXTENSION_VALUE_TYPE_DESCRIPTION,
    &XMP_EXTENSION_VALUE_TYPE_FIELDS,
    &XMP_EXTENSION_VALUE_TYPE_NAME,
    &XMP_EXTENSION_VALUE_TYPE_NAMESPACE,
    &XMP_EXTENSION_VALUE_TYPE_PREFIX,
    &XMP_PACKET_BYTES,
    &XMP_PACKET_ENCODING,
    &XMP_PREDEFINED_PROPERTY,
    &XMP_PREDEFINED_VALUE_TYPE,
    &XMP_PROPERTY_DEFINITION,
    &UA_ID_AMD_PREFIX,
    &UA_ID_CORR_PREFIX,
    &UA_ID_PART,
    &UA_ID_PART_PREFIX,
    &UA_ID_SCHEMA,
    &UA_METADATA_LANGUAGE,
    &UA_METADATA_STRUCTURE,
    &UA_METADATA_TITLE,
};

}  // namespace corvane::metadata::rows
