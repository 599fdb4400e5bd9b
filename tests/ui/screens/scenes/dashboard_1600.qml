Scene {
    width: 1600
    height: 1000
    historyDays: 30
}
