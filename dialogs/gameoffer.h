#pragma once
// Offers game folders found on this computer: nothing is taken without the user's yes.

#include <QString>
#include <QStringList>

class QWidget;

namespace kelbo {

// One folder in a Confirm box ("Use ... as the game folder?"); several in a short list
// to choose one from, in a Confirm dialog of the same look. Returns the folder the user
// said yes to, or an empty text for No, Escape or a closed box.
QString OfferGameFolder(const QStringList &folders, QWidget *parent = nullptr);

} // namespace kelbo
