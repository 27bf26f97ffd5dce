/*
 * Builds the inspection plan for a profile, then settles the needs that depend on the pages once
 * content discovery reports which features they use. for_profile fixes the document features, the
 * unicode-name need and the PDF/UA content flag; after_content_discovery changes only the needs
 * still Unknown.
 */
#include "validation/plan.hpp"

namespace corvane::validation {

InspectionPlan InspectionPlan::for_profile(core::ValidationProfile profile) {
  InspectionPlan plan;
  plan.document_features = structure::FeatureDemand::for_profile(profile);
  // Outside PDF/A-2 and PDF/A-3 the need stays Unknown, which should_run still treats as run.
  plan.unicode_names =
      core::PDFA_2_3.contains(profile) ? InspectionNeed::Required : InspectionNeed::Unknown;
  plan.pdfua_content = core::PDFUA.contains(profile);
  return plan;
}

InspectionNeed InspectionPlan::after_fact(InspectionNeed need, std::optional<bool> fact) {
  // Required and NotApplicable are kept, and an absent fact leaves Unknown; only a known fact
  // settles it, true to Required and false to NotApplicable.
  if (need != InspectionNeed::Unknown || !fact) return need;
  return *fact ? InspectionNeed::Required : InspectionNeed::NotApplicable;
}

InspectionPlan InspectionPlan::after_content_discovery(
    InspectionPlan plan, std::optional<bool> fonts, std::optional<bool> xobjects,
    std::optional<bool> annotations, std::optional<bool> forms, std::optional<bool> actions) {
  plan.font_details = after_fact(plan.font_details, fonts);
  plan.xobjects = after_fact(plan.xobjects, xobjects);
  plan.annotations = after_fact(plan.annotations, annotations);
  plan.forms = after_fact(plan.forms, forms);
  plan.actions = after_fact(plan.actions, actions);
  return plan;
}

}  // namespace corvane::validation
