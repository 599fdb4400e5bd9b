pragma Singleton
import QtQuick

// The activity recorder as the screens see it: its notice, and the history the
// Activity screen reads (rows, days, filter and export, recorded for the tests).
QtObject {
    property string notice: ""

    property ListModel history: ListModel {
        property string outcomeFilter: ""
        property bool loading: false
        property bool exporting: false
        property string exportMessage: ""
        property int owedMints: 0
        property int reloads: 0
        property var exportedTo: null
        property var days: [
            {
                day: "Tue 15 Dec 2026",
                received: 42,
                delivered: 31,
                rewarded: 28,
                dropped: 4,
                failed: 7,
                topReasons: [
                    {
                        reason: "The page did not load in time",
                        count: 4
                    },
                    {
                        reason: "another task was running",
                        count: 4
                    },
                    {
                        reason: "Upload failed: HTTP 503",
                        count: 2
                    }
                ]
            },
            {
                day: "Mon 14 Dec 2026",
                received: 18,
                delivered: 17,
                rewarded: 17,
                dropped: 0,
                failed: 1,
                topReasons: [
                    {
                        reason: "X needs you to sign in again",
                        count: 1
                    }
                ]
            }
        ]

        function reload() {
            reloads += 1;
        }

        function exportCsv(file) {
            exportedTo = file;
            exportMessage = "Saved to " + file;
        }

        ListElement {
            receivedAt: "2026-12-15 14:02:11"
            kind: "TWITTER_POST"
            address: "https://x.com/norvane/status/1868"
            outcome: "rewarded"
            reason: ""
            reward: 12.5
            mintPending: ""
        }
        ListElement {
            receivedAt: "2026-12-15 13:58:40"
            kind: "TWITTER_PROFILE"
            address: "https://x.com/someone"
            outcome: "abandoned"
            reason: "The page did not load in time"
            reward: 0
            mintPending: ""
        }
        ListElement {
            receivedAt: "2026-12-15 13:51:02"
            kind: "TWITTER_POST"
            address: "https://x.com/other/status/77"
            outcome: "dropped"
            reason: "another task was running"
            reward: 0
            mintPending: ""
        }
        ListElement {
            receivedAt: "2026-12-15 13:40:19"
            kind: "TWITTER_POST"
            address: "https://x.com/other/status/76"
            outcome: "delivered"
            reason: ""
            reward: 0
            mintPending: ""
        }
        ListElement {
            receivedAt: "2026-12-15 13:32:57"
            kind: "TWITTER_SEARCH"
            address: "https://x.com/search?q=norvane"
            outcome: "upload_failed"
            reason: "Upload failed: HTTP 503"
            reward: 0
            mintPending: ""
        }
    }
}
