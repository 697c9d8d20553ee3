#pragma once
// A realistic job store for the screenshots: jobs in every state, with reports.

namespace quorin::screenshots {

void FillSampleStore();

} // namespace quorin::screenshots
