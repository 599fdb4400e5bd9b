import QtQuick
import Norvane.TestSupport

// Sample account data for the scenes.
QtObject {
    function histories(days) {
        const rows = [];
        const now = new Date();
        for (let i = days - 1; i >= 0; --i) {
            const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() - i, 10, 15);
            const reward = i % 4 === 2 ? 0 : Math.round((3 + ((i * 37) % 23) * 1.7) * 1000) / 1000;
            rows.push({
                completeAt: day,
                reward: reward,
                jobID: reward > 0 ? "job-" + (7340 + i) : "-",
                state: reward > 0 ? (i % 5 === 0 ? "PENDING" : "completed") : "-"
            });
        }
        return rows;
    }

    function nodeValues(days) {
        return {
            isActive: true,
            userDataEntity: {
                balance: 12845.375,
                todaysEarnings: 36.25
            },
            internetSpeed: 87.4321,
            internetPing: 35,
            rewardHistories: histories(days)
        };
    }

    // What "Check my setup" lists, one line per check.
    function doctorLines() {
        return ["PASS clock: 0.2 s from the IC's certified time (0.31 s)",
                "PASS IC API: status answered, certificate verified (0.12 s)",
                "PASS gateway: handshake answered (0.08 s)",
                "PASS node canister: HTTP interface answered (0.05 s)",
                "WARN X sign-in: the browser profile has no X sign-in (0.02 s)",
                "PASS chain: id 31337, funding account holds 10 ETH (0.04 s)",
                "FAIL log database: connection refused (1.5 s)",
                "PASS disk: 12.4 GiB free in the data folder (0 s)"];
    }
}
