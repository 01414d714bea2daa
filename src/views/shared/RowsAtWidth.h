#pragma once

class QListView;

namespace marlox {

// Sets `list` up for rows whose height follows its width (text wrapped within the row):
// the rows are measured again the moment the width changes. A list lays its rows out
// anew only when they grow along its flow, or a tenth of a second after the width
// settles where it wraps its own text; meanwhile rows measured at the old width overlap
// their neighbours or leave gaps. The rows take the list's whole width: no sideways
// scrolling.
void measureRowsAtEveryWidth(QListView &list);

} // namespace marlox
