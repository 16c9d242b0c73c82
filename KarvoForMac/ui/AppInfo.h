#pragma once

#include <QString>

#include <optional>

namespace karvo {

// What the build says about the application: its name and version, the update feed,
// the developer's credits. Supplied with the build (generated
// at configure time, Info.plist on macOS) and handed to the widgets, so tests can vary it.
struct AppInfo {
    // The name the menus use for the application.
    QString bundleName;
    // Where the settings are kept, with the bundle name.
    QString organizationName;
    // Absent in development builds; shown as "dev".
    std::optional<QString> shortVersion;
    // The update feed's address. Its presence alone starts the updater; its content is
    // only read when a check runs. On macOS it comes from the bundle's Info.plist, so a
    // bundle whose key was edited or removed after the build is what counts.
    std::optional<QString> updateFeed;
    QString developerName;
    QString developerEmail;
    QString developerWebsite;

    QString versionText() const;
    // The line of the credits box: "พัฒนาโดย " and the developer's name.
    QString creditLine() const;
    // The About panel's credits: the credit line, the e-mail address and the web address.
    QString creditsText() const;
};

} // namespace karvo
