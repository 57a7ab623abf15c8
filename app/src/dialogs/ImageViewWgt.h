#pragma once

#include "dialogs/ImageGView.h"

#include "graph/SliceModel.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

// The slice image viewer: the layer picture on the left, the result's
// figures with a print and a "Back" button on the right.
class ImageViewWgt : public QWidget {
public:
    ImageViewWgt();

    void setEnabled(bool enabled);
    void onSliceModelLoaded(const graph::SliceModelPtr& model, const QString& fileName);
    void updateLayerInfo();
    void onPrint();

    ImageGView* view() { return &m_view; }
    QWidget* sidePanel() { return &m_side; }
    // Row 0 to 5, title or value.
    QLabel* titleLabel(int row) { return &m_titles[row]; }
    QLabel* valueLabel(int row) { return &m_values[row]; }
    QPushButton* printBtn() { return &m_printBtn; }
    QPushButton* backBtn() { return &m_backBtn; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void setupLayout();
    void connectEvent();
    void translate();

    ImageGView m_view;
    QWidget m_side;
    QLabel m_titles[6];
    QLabel m_values[6];
    QPushButton m_printBtn;
    QPushButton m_backBtn;
    graph::SliceModelPtr m_model;
    QString m_filePath;
};
