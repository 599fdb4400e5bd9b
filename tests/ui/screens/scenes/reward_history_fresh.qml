import Norvane.Services

// The reward history of a fresh account: only today's placeholder row.
Scene {
    width: 1280
    height: 800
    onPrepare: {
        Node.publish({
            isActive: false,
            userDataEntity: {
                balance: 0,
                todaysEarnings: 0
            },
            rewardHistories: [
                {
                    completeAt: new Date(),
                    reward: 0,
                    jobID: "-",
                    state: "-"
                }
            ]
        });
        const form = root.navigator.currentItem.content.view.form;
        form.selectMenu(form.menus[1]);
    }
}
